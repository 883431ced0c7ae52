#include "pipeline.h"

#include <algorithm>

#include "platform/replacement.h"
#include "workspace/settings.h"

namespace quelfin::cli {

namespace {

// Whether a step as given takes anything from the profile: its values when none are given, or
// the tab width when --tab-width is not.
bool takesFromProfile(const StepOption& step, const Options& options) {
    const StepRow& row = stepRow(step.kind);
    if (row.tabWidth) {
        return !options.tabWidth;
    }
    return row.valueCount > 0 && !step.values;
}

}  // namespace

std::vector<Step> resolveSteps(const Options& options) {
    const bool needProfile =
        std::any_of(options.steps.begin(), options.steps.end(),
                    [&](const StepOption& s) { return takesFromProfile(s, options); });
    if (needProfile) {
        loadOptions(profilePath());
    }
    std::vector<Step> steps;
    for (const StepOption& s : options.steps) {
        const StepRow& row = stepRow(s.kind);
        Step step{s.kind, {}};
        if (row.tabWidth && options.tabWidth) {
            step.values[0] = *options.tabWidth;
        } else if (s.values) {
            std::copy(s.values->begin(), s.values->end(), step.values.begin());
        } else if (row.valueCount > 0) {
            step.values = profileValues(row);
        }
        steps.push_back(step);
    }
    return steps;
}

void convertToFile(const std::vector<Step>& steps, File& source, const std::string& target,
                   const Parallelism& parallelism) {
    // When the output is the input under another name, it must not change while it is read.
    FileReplacement out(target, ReplaceOptions{.intoStream = true, .readingFrom = &source});
    FileSink sink(out.output());
    convertStream(steps, source, sink, parallelism);
    out.commit();
}

void convertInPlace(const std::vector<Step>& steps, const std::string& path,
                    const Parallelism& parallelism) {
    FileReplacement file(path, ReplaceOptions{.kind = ReplaceKind::Rewrite});
    FileSink sink(file.output());
    convertStream(steps, file.current(), sink, parallelism);
    file.commit();
}

}  // namespace quelfin::cli
