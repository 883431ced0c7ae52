#include "pipeline.h"

#include "platform/replacement.h"
#include "workspace/settings.h"

namespace quelfin::cli {

namespace {

bool takesProfileValues(const StepOption& step) {
    switch (step.kind) {
        case StepKind::Width:
        case StepKind::Symbol:
        case StepKind::Case:
        case StepKind::Kana:
            return !step.values;
        default:
            return false;
    }
}

std::array<std::int32_t, 7> profileValues(StepKind kind) {
    std::array<std::int32_t, 7> v{};
    switch (kind) {
        case StepKind::Width:
            v = {g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou};
            break;
        case StepKind::Symbol:
            v = g_nSymbolSw;
            break;
        case StepKind::Case:
            v[0] = g_nUpLow;
            break;
        case StepKind::Kana:
            v[0] = g_nKanaSw;
            break;
        default:
            break;
    }
    return v;
}

}  // namespace

std::vector<Step> resolveSteps(const Options& options) {
    bool needProfile = false;
    for (const StepOption& s : options.steps) {
        needProfile = needProfile || takesProfileValues(s) ||
                      (s.kind == StepKind::TabsToSpaces && !options.tabWidth);
    }
    if (needProfile) {
        loadOptions(profilePath());
    }
    std::vector<Step> steps;
    for (const StepOption& s : options.steps) {
        Step step{s.kind, {}};
        if (s.kind == StepKind::TabsToSpaces) {
            step.values[0] = options.tabWidth ? *options.tabWidth : g_nTabWidth;
        } else if (s.values) {
            std::copy(s.values->begin(), s.values->end(), step.values.begin());
        } else {
            step.values = profileValues(s.kind);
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
