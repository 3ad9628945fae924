#include "app/QtPerson.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

namespace servoprog::app {

QStringList QtNameFilters(std::string_view filter)
{
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        const QString& pattern = parts[i + 1];
        // "Servo config file(*.svo)" already names its pattern; Qt reads the parentheses.
        if (!caption.contains(u'(' + pattern + u')'))
            caption += QStringLiteral(" (") + pattern + u')';
        filters << caption;
    }
    return filters;
}

namespace {

std::optional<FileChoice> RunDialog(QFileDialog& dialog, const QStringList& filters, int filterEntry)
{
    dialog.setNameFilters(filters);
    if (filterEntry >= 1 && filterEntry <= filters.size())
        dialog.selectNameFilter(filters[filterEntry - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileChoice choice;
    choice.path = dialog.selectedFiles().constFirst().toStdString();
    choice.filterEntry = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return choice;
}

}  // namespace

std::optional<FileChoice> QtPerson::ChooseOpenFile(std::string_view filter, int filterEntry)
{
    QFileDialog dialog(&window_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunDialog(dialog, QtNameFilters(filter), filterEntry);
}

std::optional<std::string> QtPerson::ChooseSaveFile(std::string_view filter, int filterEntry)
{
    QFileDialog dialog(&window_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString());  // the file gets exactly the name chosen
    auto choice = RunDialog(dialog, QtNameFilters(filter), filterEntry);
    if (!choice)
        return std::nullopt;
    return choice->path;
}

bool QtPerson::Confirm(std::string_view text)
{
    return QMessageBox::question(&window_, QStringLiteral("Program Software"),
               QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void QtPerson::ShowError(std::string_view text)
{
    QMessageBox::critical(
        &window_, QStringLiteral("Error"), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtPerson::RepaintLog() { logBox_.repaint(); }

}  // namespace servoprog::app
