#include "app/QtStatusLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace servoprog::app {

void QtStatusLog::AppendLog(std::string_view line)
{
    box_.appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    // Keep the newest line in view, also when the person scrolled up.
    box_.verticalScrollBar()->setValue(box_.verticalScrollBar()->maximum());
}

void QtStatusLog::ClearLog() { box_.clear(); }

void QtStatusLog::DropLastLogLine()
{
    QTextDocument* doc = box_.document();
    if (doc->isEmpty())
        return;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Remove the line break that separated the dropped line from the one before it.
    if (doc->blockCount() > 1)
        cursor.deletePreviousChar();
}

std::string QtStatusLog::LogText() const { return box_.toPlainText().toStdString(); }

}  // namespace servoprog::app
