#pragma once

#include <QApplication>

#include <chrono>
#include <exception>
#include <functional>

class TWAVStream;

// The application object. Failures end the user's command and come here: every handler runs
// through `guard`, and `notify` catches whatever still escapes an event handler, since Qt does
// not let exceptions cross its event loop.
class ZumelApplication : public QApplication {
    Q_OBJECT
public:
    ZumelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's default error handler: the box titled "Zumel" with the critical icon, OK,
// and the failure's message with a full stop appended when its last character sorts after ".";
// the system's reason, when the failure has one, is the box's detailed text.
void HandleException(const std::exception& failure);

// Runs a command; a failure it raises is shown by the default error handler. True when it ran
// to its end.
bool guard(const std::function<void()>& command);

// Plays an entry; a sound the output could not play is said on standard error, as the window
// has no place for it. The audio device closes once no sound has played for `AudioIdleTime`.
void playSound(const TWAVStream& entry);
constexpr std::chrono::milliseconds AudioIdleTime {2000};
