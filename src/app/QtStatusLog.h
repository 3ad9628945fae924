#pragma once

#include "core/StatusLog.h"

class QPlainTextEdit;

namespace servoprog::app {

// The status log over the log box `Memo1`. The person may type into the box; LogText includes it.
class QtStatusLog : public StatusLog {
public:
    explicit QtStatusLog(QPlainTextEdit& box) : box_(box) {}
    void AppendLog(std::string_view line) override;
    void ClearLog() override;
    void DropLastLogLine() override;
    std::string LogText() const override;

private:
    QPlainTextEdit& box_;
};

}  // namespace servoprog::app
