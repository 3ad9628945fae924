#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/Person.h"
#include "core/StatusLog.h"
#include "firmware/Bootloader.h"
#include "firmware/FirmwareImage.h"
#include "firmware/ImageCipher.h"
#include "link/BootProtocol.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/Transport.h"

namespace servoprog::firmware {

// The texts the update writes to the status log, letter for letter.
namespace texts {
inline constexpr std::string_view kNotConnected = "Error :Please check connect of module!";
inline constexpr std::string_view kBootVersionError = "Boot Version:ERROR!";
inline constexpr std::string_view kBootVersion = "Boot Version:";  // followed by the four version characters
inline constexpr std::string_view kBootTooOld =
    "Boot Version is too old, Can't update.Please use v1.1 software to update.";
inline constexpr std::string_view kMaskFailed = "Error Update-01 please check connect.";
inline constexpr std::string_view kWrongBootloader = "Error 1030:Firmware is incorrect.";
inline constexpr std::string_view kWrongModel = "Error 1031:Firmware is incorrect.";
inline constexpr std::string_view kDeclined = "Error 1032:Firmware upgrade is terminated.";
inline constexpr std::string_view kDamaged = "Error 1033:Firmware is damaged";  // then where and why
inline constexpr std::string_view kNotAnImage = "Error 1034:The file is not a firmware image for this servo.";
inline constexpr std::string_view kUpdating = "Update....Don't Remove device!";
inline constexpr std::string_view kEraseError = "Error Update-02 Erase error.";
inline constexpr std::string_view kWriteError = "Error Update-02 Write error.";
inline constexpr std::string_view kFailed = "Error Update,please check connect.";
inline constexpr std::string_view kSuccess = "Success Update!";
}  // namespace texts

// "Error 1033:Firmware is damaged at 5 line, characters 4-5 are not a hex byte."
std::string DamagedImageText(const ImageFault& fault);
// "-->0x3c at 57 line"
std::string WriteRefusedText(std::uint8_t reply, int line);
// "37%"
std::string ProgressText(std::size_t line, std::size_t lineCount);
// The question of the confirmation dialog for an image whose servo model cannot be established.
std::string ModelConfirmationText(std::string_view moduleName);

// Everything the update works with. One program-wide instance of each, owned elsewhere.
struct UpdateContext {
    link::Transport& transport;
    link::LinkState& state;
    link::PollTimer& tmr1;
    StatusLog& log;
    Person& person;
    Clock& clock;
    link::BootSettings settings{};
    // Deciphers the chosen file's bytes; DecipherWith(xs1) in the program.
    ImageDecipher decipher;
    // Filler and mask bytes; DefaultRandomSource() in the program.
    RandomSource random;
    // Runs the Read command as if the person had clicked it.
    std::function<void()> runRead;
};

// How an update ended.
enum class UpdateEnd {
    NotConnected,     // adapter not ready or poll busy: nothing sent, timer stays off
    BootVersionError, // no "V" reply: leave, timer on
    BootTooOld,       // a V0.2 bootloader: leave, timer on
    Cancelled,        // open dialog cancelled: leave, timer off
    FileUnreadable,   // error box naming the file: leave, timer on
    MaskFailed,       // leave, timer on
    NotAnImage,       // no "@" header (wrong file or key): leave, timer on
    DamagedImage,     // a bad line or a cut-short file, refused before any erase: leave, timer on
    WrongBootloader,  // "Error 1030": leave, timer on
    WrongModel,       // "Error 1031": leave, timer on
    Declined,         // "No" at the confirmation, "Error 1032": leave, timer on
    EraseRefused,     // leave, timer off
    WriteRefused,     // leave, timer off
    Success,          // leave, timer on, servo detection state cleared
};

// The "UPF" command: queries the servo's bootloader, lets the person choose an image, deciphers
// and checks it, agrees a mask, erases and programs it line by line with the percentage in the
// log, and tells the bootloader to leave. One object serves one run; the image's lines and the
// mask live as long as it.
//
// Each step below either goes on (true) or has already ended the update its own way (false):
//   give up  - tell the bootloader to leave and start the poll timer again;
//   fail     - tell the bootloader to leave, log "Error Update,please check connect.", and leave
//              the poll timer off (the servo may hold a half-written firmware).
class FirmwareUpdate {
public:
    explicit FirmwareUpdate(UpdateContext context);

    // imgUPFClick: all steps in order.
    UpdateEnd Run();

    // 1-2: stop the poll; refuse without an adapter or while a poll transfer is pending.
    bool StopPollAndCheckConnection();
    // 3: an adapter "1.2" with no servo identified is switched over and the servo read first.
    void PrepareAdapter();
    // 4-7: ask the bootloader its version and identity; refuse a missing or too old one.
    bool QueryBootVersion();
    // 8-9: the person picks a *.sfw file, which is read and deciphered in memory.
    bool ChooseImage();
    // 10: agree the mask with the bootloader.
    bool AgreeUpdateMask();
    // 11: the header must be there and readable.
    bool ReadImageHeader();
    // 12: the image must be made for this bootloader and this servo model.
    bool CheckImageAgainstServo();
    // Every line must be usable before the first erase.
    bool CheckWholeImage();
    // 13: with the model unknown, the person decides.
    bool ConfirmUnknownModel();
    // 14-15: erase and program line by line with the percentage in the log.
    bool ProgramImage();
    // 16: switch the adapter back, leave the bootloader, forget the servo and poll again.
    void FinishUpdate();

    UpdateEnd End() const { return end_; }
    const std::array<std::uint8_t, 2>& BootIdentity() const { return bootIdentity_; }
    const Payload& UpdateMask() const { return updateMask_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    const ImageHeader& Header() const { return header_; }

private:
    bool GiveUp(UpdateEnd end);
    bool Fail(UpdateEnd end);
    bool ReadChosenFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) const;
    void ShowProgress(std::size_t line);

    UpdateContext ctx_;
    Bootloader boot_;
    UpdateEnd end_ = UpdateEnd::Success;
    bool adapterSwitched_ = false;
    std::array<std::uint8_t, 2> bootIdentity_{};
    Payload updateMask_{};
    int decipherResult_ = 0;
    std::vector<std::string> lines_;
    ImageHeader header_;
    ImageVerdict verdict_ = ImageVerdict::Accepted;
    std::vector<ImageLine> plan_;
    std::string shownProgress_;
};

}  // namespace servoprog::firmware
