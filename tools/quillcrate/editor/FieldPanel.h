#pragma once
// A form of manifest values made from a table of fields: spin boxes with the manifest's ranges,
// lists of the code names, colour buttons, check boxes, texts and files. One form serves the
// selected items (several at once: a value they do not share shows as "mixed") and the show's
// settings.
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class QFormLayout;

namespace qs::tool {

class ShowDocument;
struct ManifestImage;

using FieldValue = std::variant<int32_t, std::string>;

enum class FieldKind {
    Number,    // spin box Min .. Max
    Flag,      // check box, 0 or 1
    Bit,       // check box for bit Min of the field
    Choice,    // the field's code names
    Colour,    // "#RRGGBB"; Min 1: may be none
    Text,      // one line
    LongText,  // several lines
    File,      // a path, chosen with a file dialog
    Effects,   // an effect selection: "1, 17, 120"
    MaskName,  // one of the show's masks by name
    SoundName, // one of the show's sounds by name
};

// Where a field's value lives.
enum class FieldPlace { Item, Header, String, Section };

struct FieldSpec {
    FieldPlace Place;
    const char* Field;
    const char* Label;
    FieldKind Kind;
    int Min = 0, Max = 0;
    const char* Tip = nullptr;
    const char* AtMin = nullptr;  // Number: what Min means, shown instead of the number ("the show's")
};

class FieldPanel : public QWidget {
    Q_OBJECT
public:
    // rows: the selected items (Place Item) come from selection(); the others edit the settings.
    FieldPanel(ShowDocument& doc, std::span<const FieldSpec> fieldSpecs, std::function<QList<int>()> selection,
               QWidget* parent = nullptr);

    // Shows the values as they are now.
    void Refresh();
    // The editor widget of a field, for tests and keyboard focus.
    QWidget* EditorOf(const char* field) const;

private:
    struct Row {
        const FieldSpec* Def;
        QWidget* Editor;
        std::function<void(const std::vector<FieldValue>&)> Show;
    };

    std::vector<FieldValue> Values(const FieldSpec& fieldSpec) const;
    void Set(const FieldSpec& fieldSpec, const FieldValue& value, bool merge);
    Row Make(const FieldSpec& fieldSpec);

    ShowDocument& doc_;
    std::function<QList<int>()> selection_;
    std::vector<Row> rows_;
    bool refreshing_ = false;
};

// "1, 17, 120" for the bytes of an effect selection, and back (nothing when a number is not 1..120).
QString EffectListText(const std::string& bytes);
std::optional<std::string> EffectListBytes(const QString& text);

}  // namespace qs::tool
