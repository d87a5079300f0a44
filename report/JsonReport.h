#pragma once

// The report page as JSON for scripts (report --json), and the flags as check --audio --json
// gives them: every flag with its kind, its words and the number behind them.

#include "facts/Json.h"
#include "report/PageModel.h"

// {index, flag, text, value, unit}: value and unit are null where the words give no number.
Json flagJson(const AudioFlag& flag);

// {"schema", "command": "report", "page": "archive", archive, median_lufs, loudness_spread,
// entries: [{entry..., measures, flags}], flags}
Json archiveReportJson(const ArchiveReport& archive);

// {"schema", "command": "report", "page": "review", old, new, header, median_lufs,
// loudness_spread, changed: [{index, old, new, loudness_change_lu, repair, fix}], flags}
Json reviewJson(const Review& review);
