#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace servoprog {

enum class EditorPage { Standard, Reduced };

// Texts of the three servo information labels of one editor page.
struct ServoInfoLabels {
    std::string name = "Servo Name: ";
    std::string manufacture = "Manufacture: ";
    std::string firmware = "Firmware: ";
    bool operator==(const ServoInfoLabels&) const = default;
};

// What the main window shows around the parameter controls: the page in view, the connection
// indicator, the servo information labels and the two buttons the decoders switch. The core
// changes it; a front end mirrors it after every change.
class ShellState {
public:
    using Listener = std::function<void()>;

    EditorPage Page() const { return page_; }
    // The page that carries the connection indicator and the web-link area.
    EditorPage PicturesPage() const { return picturesPage_; }
    bool Connected() const { return connected_; }
    bool DefaultEnabled() const { return defaultEnabled_; }
    bool UpfEnabled() const { return upfEnabled_; }
    const ServoInfoLabels& Labels(EditorPage page) const
    {
        return page == EditorPage::Standard ? standardLabels_ : reducedLabels_;
    }

    void ShowPage(EditorPage page) { Set(page_, page); }
    void MovePictures(EditorPage page) { Set(picturesPage_, page); }
    void ShowConnected(bool connected) { Set(connected_, connected); }
    void SetDefaultEnabled(bool enabled) { Set(defaultEnabled_, enabled); }
    void SetUpfEnabled(bool enabled) { Set(upfEnabled_, enabled); }
    void SetServoName(EditorPage page, const std::string& name) { SetLabel(page, &ServoInfoLabels::name, "Servo Name: " + name); }
    void SetManufacture(EditorPage page, const std::string& date) { SetLabel(page, &ServoInfoLabels::manufacture, "Manufacture: " + date); }
    void SetFirmware(EditorPage page, const std::string& firmware) { SetLabel(page, &ServoInfoLabels::firmware, "Firmware: " + firmware); }
    // Both pages back to the bare captions.
    void ResetLabels()
    {
        if (standardLabels_ == ServoInfoLabels{} && reducedLabels_ == ServoInfoLabels{})
            return;
        standardLabels_ = reducedLabels_ = ServoInfoLabels{};
        Notify();
    }

    // Returns a handle for RemoveListener.
    int AddListener(Listener listener)
    {
        listeners_.push_back({nextId_, std::move(listener)});
        return nextId_++;
    }
    void RemoveListener(int handle) { std::erase_if(listeners_, [&](const auto& entry) { return entry.first == handle; }); }

private:
    template <typename T>
    void Set(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Notify();
    }
    void SetLabel(EditorPage page, std::string ServoInfoLabels::*field, std::string text)
    {
        auto& labels = page == EditorPage::Standard ? standardLabels_ : reducedLabels_;
        Set(labels.*field, std::move(text));
    }
    void Notify()
    {
        const auto listeners = listeners_;  // a listener may remove itself
        for (const auto& entry : listeners)
            entry.second();
    }

    EditorPage page_ = EditorPage::Standard;
    EditorPage picturesPage_ = EditorPage::Standard;
    bool connected_ = false;
    bool defaultEnabled_ = true;
    bool upfEnabled_ = true;
    ServoInfoLabels standardLabels_;
    ServoInfoLabels reducedLabels_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace servoprog
