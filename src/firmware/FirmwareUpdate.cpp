/*
 * Carries out one firmware update from start to finish and reports how it ended as an UpdateEnd.
 * Run calls the steps in a fixed order and stops at the first that returns false. Each failing
 * step has already logged, left the bootloader and set end_ through GiveUp or Fail. The steps hand
 * results on through members: the boot identity from the version query, the deciphered lines, the
 * agreed mask, the header, the verdict and the plan. ProgramImage then sends the plan line by
 * line, and FinishUpdate restores the adapter and the link state only after a complete success.
 */
#include "firmware/FirmwareUpdate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/TextLines.h"

namespace servoprog::firmware {
namespace {

// The open dialog starts on "Servo firewire file(*.sfw)".
constexpr int kFirmwareFilterEntry = 2;
// The adapter whose product name holds this is switched over around an update.
constexpr std::string_view kSwitchedAdapter = "1.2";
// Far beyond any image (8 000 lines are some 350 kB); a larger file is not read at all.
constexpr std::size_t kMaxImageFileSize = 64u << 20;

struct FileCloser {
    // Lets unique_ptr close the file on every return path of ReadChosenFile.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A version character as the log can show it: the log is UTF-8 text, so a control byte or a byte
// above 0x7E (which would not be valid UTF-8 on its own) shows as "?".
char Shown(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?';
}

}  // namespace

std::string DamagedImageText(const ImageFault& fault)
{
    std::string text(texts::kDamaged);
    // A line index of -1 marks a fault with the whole image. For example, {3, "characters 2-3 are
    // not a hex byte"} adds " at 3 line, characters 2-3 are not a hex byte.".
    if (fault.line >= 0)
        text += " at " + std::to_string(fault.line) + " line";
    return text + ", " + fault.reason + ".";
}

std::string WriteRefusedText(std::uint8_t reply, int line)
{
    char text[48];
    std::snprintf(text, sizeof text, "-->0x%.2x at %d line", static_cast<unsigned>(reply), line);
    return text;
}

std::string ProgressText(std::size_t line, std::size_t lineCount)
{
    return std::to_string(lineCount == 0 ? 0 : line * 100 / lineCount) + "%";
}

std::string ModelConfirmationText(std::string_view moduleName)
{
    return "Unable to determine the current module model.The firmware you currently select is suitable for module [ "
        + std::string(moduleName)
        + " ].If you select an inappropriate firmware to update to the current module, it may cause damage.Please "
          "select YES to update, else please choose No.";
}

FirmwareUpdate::FirmwareUpdate(UpdateContext context)
    : ctx_(std::move(context)), boot_(ctx_.transport, ctx_.state, ctx_.settings)
{
    if (!ctx_.random)
        ctx_.random = DefaultRandomSource();
}

UpdateEnd FirmwareUpdate::Run()
{
    // This early exit does not go through GiveUp, so the bootloader is not told to leave and the
    // timer stopped there stays stopped.
    if (!StopPollAndCheckConnection())
        return end_;
    // Runs for every update that gets this far; it only acts when its own conditions hold.
    PrepareAdapter();
    if (QueryBootVersion() && ChooseImage() && AgreeUpdateMask() && ReadImageHeader() && CheckImageAgainstServo()
        && CheckWholeImage() && ConfirmUnknownModel() && ProgramImage())
        FinishUpdate();
    return end_;
}

bool FirmwareUpdate::StopPollAndCheckConnection()
{
    // Polling is stopped before the check so that it cannot use the link while the bootloader is
    // being driven.
    ctx_.tmr1.Stop();
    if (ctx_.state.AdapterReady && !ctx_.state.PollBusy)
        return true;
    ctx_.log.AppendLog(texts::kNotConnected);
    end_ = UpdateEnd::NotConnected;
    return false;
}

void FirmwareUpdate::PrepareAdapter()
{
    const link::HidDevice* device = ctx_.state.HidDevice;
    if (ctx_.state.ServoFamily != 0 || device == nullptr
        || device->Info().product.find(kSwitchedAdapter) == std::string::npos)
        return;
    boot_.SendAdapterSelector(Bootloader::kSelectorBefore);
    // Remembered so that FinishUpdate sends the matching selector afterwards.
    adapterSwitched_ = true;
    if (ctx_.runRead)
        ctx_.runRead();
}

bool FirmwareUpdate::QueryBootVersion()
{
    std::array<std::uint8_t, 6> reply{};
    // The first reply byte must be 'V'; a failed read or any other first byte ends the update.
    if (!boot_.QueryVersion(ctx_.clock, reply) || reply[0] != 'V') {
        ctx_.log.AppendLog(texts::kBootVersionError);
        return GiveUp(UpdateEnd::BootVersionError);
    }
    std::string version(texts::kBootVersion);
    for (std::size_t i = 0; i < 4; ++i)
        version += Shown(reply[i]);
    ctx_.log.AppendLog(version);
    // Bytes 4-5 are the bootloader's identity, compared later with the image header's identity
    // bytes.
    bootIdentity_ = {reply[4], reply[5]};
    // A reply whose second byte is '0' and fourth byte is '2' ends the update as BootTooOld,
    // before any file is chosen.
    if (reply[3] == '2' && reply[1] == '0') {
        ctx_.log.AppendLog(texts::kBootTooOld);
        return GiveUp(UpdateEnd::BootTooOld);
    }
    return true;
}

bool FirmwareUpdate::ChooseImage()
{
    const auto choice = ctx_.person.ChooseOpenFile(kOpenFilter, kFirmwareFilterEntry);
    // Cancelling uses Fail, which logs the failure text but does not restart the polling timer.
    if (!choice)
        return Fail(UpdateEnd::Cancelled);
    std::vector<std::uint8_t> file;
    std::string reason;
    if (!ReadChosenFile(choice->path, file, reason)) {
        ctx_.person.ShowError("The firmware file \"" + choice->path + "\" cannot be read: " + reason);
        return GiveUp(UpdateEnd::FileUnreadable);
    }
    // Deciphered in memory only; what the decipher reports is judged with the header.
    const FirmwareKey key = MakeFirmwareKey(ctx_.settings.firmwareKeyByte);
    std::vector<std::uint8_t> content;
    // Without a decipher function the result stays 0, which ReadImageHeader treats as no image.
    decipherResult_ = ctx_.decipher ? ctx_.decipher(file, content, key.data()) : 0;
    // The lines are kept until ReadImageHeader and PlanImage use them.
    lines_ = SplitLines(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    return true;
}

bool FirmwareUpdate::AgreeUpdateMask()
{
    const Payload sent = RandomPayload(ctx_.random);
    Payload reply{};
    if (!boot_.ExchangeMaskBytes(sent, reply)) {
        ctx_.log.AppendLog(texts::kMaskFailed);
        return GiveUp(UpdateEnd::MaskFailed);
    }
    // Every erase and data payload in ProgramImage is XORed with this mask, so this step must come
    // first.
    updateMask_ = MaskFrom(sent, reply);
    return true;
}

bool FirmwareUpdate::ReadImageHeader()
{
    // A file cut short deciphers into a partial text that may still look whole: it is never used.
    if (decipherResult_ == -2 || decipherResult_ == -3) {
        ctx_.log.AppendLog(DamagedImageText({-1, "the file is cut short"}));
        return GiveUp(UpdateEnd::DamagedImage);
    }
    // Another key or another kind of file deciphers to nothing, or to text without the header.
    const HeaderReading reading = ReadHeader(decipherResult_ == 1 && !lines_.empty() ? lines_[0] : std::string());
    if (!reading.hasAt) {
        ctx_.log.AppendLog(texts::kNotAnImage);
        return GiveUp(UpdateEnd::NotAnImage);
    }
    if (reading.fault) {
        ctx_.log.AppendLog(DamagedImageText(*reading.fault));
        return GiveUp(UpdateEnd::DamagedImage);
    }
    header_ = reading.header;
    return true;
}

bool FirmwareUpdate::CheckImageAgainstServo()
{
    verdict_ = CheckImage(header_, bootIdentity_, ctx_.state.ServoName, ctx_.state.ServoFamily);
    // Both remaining verdicts continue; NeedsConfirmation is settled later in ConfirmUnknownModel,
    // after the whole image has been checked.
    switch (verdict_) {
    case ImageVerdict::WrongBootloader:
        ctx_.log.AppendLog(texts::kWrongBootloader);
        return GiveUp(UpdateEnd::WrongBootloader);
    case ImageVerdict::WrongModel:
        ctx_.log.AppendLog(texts::kWrongModel);
        return GiveUp(UpdateEnd::WrongModel);
    case ImageVerdict::Accepted:
    case ImageVerdict::NeedsConfirmation:
        break;
    }
    return true;
}

bool FirmwareUpdate::CheckWholeImage()
{
    // The whole file is checked before anything is erased, so a damaged line found late never
    // leaves a half-erased servo.
    if (const auto fault = PlanImage(lines_, plan_)) {
        ctx_.log.AppendLog(DamagedImageText(*fault));
        return GiveUp(UpdateEnd::DamagedImage);
    }
    return true;
}

bool FirmwareUpdate::ConfirmUnknownModel()
{
    if (verdict_ != ImageVerdict::NeedsConfirmation)
        return true;
    if (ctx_.person.Confirm(ModelConfirmationText(header_.moduleName)))
        return true;
    ctx_.log.AppendLog(texts::kDeclined);
    return GiveUp(UpdateEnd::Declined);
}

bool FirmwareUpdate::ProgramImage()
{
    ctx_.log.AppendLog(texts::kUpdating);
    ctx_.person.RepaintLog();
    shownProgress_.clear();
    for (std::size_t j = 0; j < plan_.size(); ++j) {
        const ImageLine& line = plan_[j];
        std::uint8_t reply = 0;
        if (line.erase) {
            // The erase reply must be the erased code; a failed exchange leaves reply at 0 and
            // fails here.
            boot_.WritePayload(Masked(ErasePayload(*line.erase, ctx_.random), updateMask_), reply);
            if (reply != link::kBootErased) {
                ctx_.log.AppendLog(texts::kEraseError);
                return Fail(UpdateEnd::EraseRefused);
            }
        }
        if (line.data) {
            // A reply that never came fails the line even where the file's checksum is 0.
            const bool answered = boot_.WritePayload(Masked(DataPayload(*line.data, ctx_.random), updateMask_), reply);
            // The bootloader answers a data line with that record's checksum byte.
            if (!answered || reply != line.data->checksum) {
                ctx_.log.AppendLog(texts::kWriteError);
                ctx_.log.AppendLog(WriteRefusedText(reply, static_cast<int>(j)));
                return Fail(UpdateEnd::WriteRefused);
            }
        }
        // Progress uses the line index j, so the last of 8000 lines shows 99%.
        ShowProgress(j);
    }
    return true;
}

void FirmwareUpdate::FinishUpdate()
{
    // Sent before the leave command, mirroring the selector sent in PrepareAdapter.
    if (adapterSwitched_)
        boot_.SendAdapterSelector(Bootloader::kSelectorAfter);
    boot_.LeaveBootloader();
    link::LinkState& state = ctx_.state;
    // Clears the servo flags and family and releases polling before the timer restarts.
    state.PollBusy = false;
    state.ServoPresent = false;
    state.ServoWasPresent = false;
    state.ServoFamily = 0;
    ctx_.tmr1.Start();
    ctx_.log.AppendLog(texts::kSuccess);
    end_ = UpdateEnd::Success;
}

bool FirmwareUpdate::GiveUp(UpdateEnd end)
{
    // Unlike Fail, GiveUp restarts the polling timer and logs no failure text of its own.
    boot_.LeaveBootloader();
    ctx_.tmr1.Start();
    end_ = end;
    return false;
}

bool FirmwareUpdate::Fail(UpdateEnd end)
{
    boot_.LeaveBootloader();
    ctx_.log.AppendLog(texts::kFailed);
    end_ = end;
    return false;
}

// The percentage replaces the last log line, and the log is painted, only when its text changes:
// an image of 8 000 lines moves it a hundred times, not 8 000.
void FirmwareUpdate::ShowProgress(std::size_t line)
{
    std::string text = ProgressText(line, plan_.size());
    if (text == shownProgress_)
        return;
    ctx_.log.DropLastLogLine();
    ctx_.log.AppendLog(text);
    ctx_.person.RepaintLog();
    shownProgress_ = std::move(text);
}

bool FirmwareUpdate::ReadChosenFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) const
{
    // Cleared so that the message reflects the fopen failure, not an older error.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (true) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        // Only the bytes actually read are appended.
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        // Checked after each chunk, so at most one 64 KiB chunk past the limit is read before
        // stopping.
        if (bytes.size() > kMaxImageFileSize) {
            reason = "the file is too large for a firmware image";
            return false;
        }
        // A short read means end of file or an error; ferror below tells which.
        if (got < chunk.size())
            break;
    }
    if (std::ferror(file.get())) {
        // An error flag without errno still gets a message, from EIO.
        reason = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace servoprog::firmware
