/*
 * Answers the Person interface from scripted queues in tests. Each question takes the front answer
 * of its own queue, and every call is recorded for the test to inspect afterwards. When a queue is
 * empty, the file dialogs answer nullopt and Confirm answers false, so an empty script acts like a
 * person who cancels everything.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/Person.h"

namespace servoprog::testing {

// A person who answers from a script and remembers what was asked.
class ScriptedPerson : public Person {
public:
    // Set these before the run; each call of the matching method pops one answer.
    bool shift = false;
    std::deque<std::optional<FileChoice>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<bool> confirmAnswers;

    // Filled in by the calls, in the order they were made.
    std::vector<std::string> errors;
    std::vector<std::string> confirmations;
    std::vector<std::pair<std::string, int>> openDialogs;  // filter, entry
    std::vector<std::pair<std::string, int>> saveDialogs;
    int repaints = 0;

    bool ShiftHeld() const override { return shift; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override
    {
        openDialogs.emplace_back(std::string(filter), filterEntry);
        if (openAnswers.empty())
            return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) override
    {
        saveDialogs.emplace_back(std::string(filter), filterEntry);
        if (saveAnswers.empty())
            return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    bool Confirm(std::string_view text) override
    {
        confirmations.emplace_back(text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    // Only counts repaints; nothing is drawn.
    void RepaintLog() override { ++repaints; }
};

}  // namespace servoprog::testing
