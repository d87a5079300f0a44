#pragma once

#include <string>

// The yes/no question the archive asks; true exactly when the user answers Yes.
bool Confirm(const std::string& Message);
// An information message; returns when the user has dismissed it.
void Inform(const std::string& Message);
