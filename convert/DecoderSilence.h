#pragma once

// The decoders that libsndfile calls (mpg123 among them) print their own warnings on standard
// error ("Xing stream size off by more than 1%"). While a DecoderSilence lives, standard error
// goes nowhere, so that only the command's own words reach the user: make one around each call
// into libsndfile, never around code that says something itself. Silences on several threads
// nest: standard error comes back when the last one goes.
class DecoderSilence {
public:
    DecoderSilence();
    ~DecoderSilence();
    DecoderSilence(const DecoderSilence&) = delete;
    DecoderSilence& operator=(const DecoderSilence&) = delete;
};
