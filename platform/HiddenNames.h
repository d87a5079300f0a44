#pragma once

// The hidden names under which a file or folder is made before it is put in place beside its
// target, ".NAME.zumel-XXXXXX", and the sweep of those that a process killed part way left.

#include <string>
#include <string_view>
#include <vector>

// A fresh hidden name for `name`: ".NAME.zumel-" and six random letters or digits, shortened
// where the whole would pass the longest name a folder holds.
std::string hiddenName(const std::string& name);

// A hidden name for the older folder that steps aside while a new one takes its name, on a file
// system that cannot exchange two names in one step: ".NAME.zumel-aside-XXXXXX". It holds a whole
// older result, so no sweep of leftovers ever takes it.
std::string asideName(const std::string& name);
// The paths in `folder` of the older folders set aside for `name`.
std::vector<std::string> asidesOf(const std::string& folder, const std::string& name);

// True when `folder` holds a hidden file or folder of a run for `name` that is not a folder set
// aside: one being built, or one a killed run left.
bool hasHiddenBuild(const std::string& folder, const std::string& name);

// Removes from `folder` the hidden files and folders of this user's earlier runs for any of
// `names` that were killed before they could clean up. A run in progress holds a lock on what it
// makes, so its files and folders are left alone, unless `evenLocked`: a backup's leftover is a
// link of the archive itself, whose lock the save holds.
void removeLeftovers(const std::string& folder, const std::vector<std::string>& names, bool evenLocked = false);
// The same for this user's leftovers of every name in `folder`: a run sweeps what any earlier run
// left where it writes, not only what one for the same name left.
void removeLeftovers(const std::string& folder);
