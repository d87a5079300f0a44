#pragma once

// The JSON value of every document, declared without the whole JSON library, for a header that
// only passes documents on (see Json.h for the shapes).

#include <nlohmann/json_fwd.hpp>

// Keys keep the order they are put in.
using Json = nlohmann::ordered_json;
