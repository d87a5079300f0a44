#pragma once

#include <cstdint>
#include <functional>

// Common base of every object that raises events, so that a handler can tell who raised one.
class TObject {
public:
    virtual ~TObject() = default;
};

// Events are raised only when assigned, with the raising object as Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;
