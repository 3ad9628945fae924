/*
 * Gives the session's person a Qt form: file dialogs, yes/no questions and error boxes, each modal
 * over the main window. The open and save dialogs share RunDialog, which maps the core's 1-based
 * filter index to and from Qt's filter names. Both dialogs start in the last folder and then
 * remember the chosen file's folder, writing it to the settings file when one is given. Confirm
 * uses the installed confirmation dialog when one is set, and a message box otherwise.
 */
#include "app/QtPerson.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <filesystem>

#include "core/Settings.h"

namespace servoprog::app {

QStringList QtNameFilters(std::string_view filter)
{
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    QStringList filters;
    // Parts come as caption and pattern pairs, and a last caption without a pattern is dropped.
    // "Servo config file(*.svo)|*.svo|All|*.*" gives "Servo config file(*.svo)" and "All (*.*)".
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
    // filterEntry counts from 1; 0 or a number past the list leaves Qt's default choice, the first
    // filter.
    if (filterEntry >= 1 && filterEntry <= filters.size())
        dialog.selectNameFilter(filters[filterEntry - 1]);
    // Cancel, or an accepted dialog with no file, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileChoice choice;
    choice.path = dialog.selectedFiles().constFirst().toStdString();
    // indexOf gives -1 for a filter not in the list, so filterEntry is then 0.
    choice.filterEntry = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return choice;
}

}  // namespace

QtPerson::QtPerson(QWidget& window, QWidget& logBox, std::string settingsPath)
    : window_(window), logBox_(logBox), settingsPath_(std::move(settingsPath))
{
    // The folder is read once, here; later changes reach the file only through RememberFolderOf.
    if (!settingsPath_.empty())
        lastFolder_ = Settings(settingsPath_).Get(kLastFolderKey, "");
}

void QtPerson::StartInLastFolder(QFileDialog& dialog) const
{
    std::error_code error;
    // A remembered folder that no longer exists is passed over, and the error code keeps
    // is_directory from throwing, so the dialog opens where Qt chooses.
    if (!lastFolder_.empty() && std::filesystem::is_directory(lastFolder_, error))
        dialog.setDirectory(QString::fromStdString(lastFolder_));
}

void QtPerson::RememberFolderOf(const std::string& file)
{
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // A bare file name, or a file in the folder already known, changes nothing and writes nothing.
    if (folder.empty() || folder == lastFolder_)
        return;
    lastFolder_ = folder;
    // The settings file holds one value a line: a folder whose name breaks a line is kept for
    // this run only.
    if (settingsPath_.empty() || folder.find_first_of("\r\n") != std::string::npos)
        return;
    // Read afresh so that whatever else the file holds is kept as it is now.
    Settings settings(settingsPath_);
    settings.Set(kLastFolderKey, folder);
    settings.Save();  // a folder that cannot be kept only means the next run starts elsewhere
}

std::optional<FileChoice> QtPerson::ChooseOpenFile(std::string_view filter, int filterEntry)
{
    QFileDialog dialog(&window_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    StartInLastFolder(dialog);
    auto choice = RunDialog(dialog, QtNameFilters(filter), filterEntry);
    // Only a chosen file moves the folder; a cancelled dialog leaves it as it was.
    if (choice)
        RememberFolderOf(choice->path);
    return choice;
}

std::optional<std::string> QtPerson::ChooseSaveFile(std::string_view filter, int filterEntry)
{
    QFileDialog dialog(&window_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString());  // the file gets exactly the name chosen
    StartInLastFolder(dialog);
    auto choice = RunDialog(dialog, QtNameFilters(filter), filterEntry);
    if (!choice)
        return std::nullopt;
    RememberFolderOf(choice->path);
    return choice->path;
}

bool QtPerson::Confirm(std::string_view text)
{
    // With a dialog installed, its answer alone decides, and no message box is shown.
    if (ask_)
        return ask_(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
