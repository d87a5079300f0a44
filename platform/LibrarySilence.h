#pragma once

// Libraries the programs call write words of their own to standard error: libsndfile's decoders
// ("Xing stream size off by more than 1%"), alsa-lib under SDL ("ALSA lib pcm.c: Unknown PCM
// default"). While a LibrarySilence lives, whatever reaches standard error is held back, and
// dropped when the last silence goes, so that only the program's own words reach the user: make
// one around a call into such a library, never around code that says something itself. The
// program's own messages go through ourStandardError(), which is never held. Should the process
// die meanwhile (an abort, a failed assertion, a sanitizer's report), what was held is written
// out first: nothing of a crash is lost. Silences on several threads nest.
class LibrarySilence {
public:
    LibrarySilence();
    ~LibrarySilence();
    LibrarySilence(const LibrarySilence&) = delete;
    LibrarySilence& operator=(const LibrarySilence&) = delete;
};

// Standard error as the process found it, for its own messages: a silence never holds it.
int ourStandardError();
