/*
 * Builds a form from a table of field descriptions and keeps its editors in step with the show
 * document. Make turns a description into a widget, the signal handling that writes edits and a
 * function that displays values. Refresh reads the present values and hands them to those
 * functions; an edit goes the other way, through Set, which makes it an undoable document edit.
 * The refreshing_ flag keeps values being displayed from being taken for edits. The rows and their
 * handlers refer to the table's entries without copying them, so the table must outlive the panel.
 */
#include "editor/FieldPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <memory>
#include <optional>
#include <set>

#include "Manifest.h"
#include "ManifestValues.h"
#include "editor/ShowDocument.h"

namespace qs::tool {

namespace {

// An empty list counts as not the same, so callers may read values[0] whenever this returns true.
// {8, 8} gives true; {8, 6} and an empty list give false.
bool AllSame(const std::vector<FieldValue>& values) {
    return !values.empty() && std::all_of(values.begin(), values.end(), [&](const FieldValue& v) { return v == values[0]; });
}

// A value of the other type gives 0 here and an empty string in TextOf, where a plain std::get
// would throw.
int32_t IntOf(const FieldValue& v) { return std::holds_alternative<int32_t>(v) ? std::get<int32_t>(v) : 0; }
std::string TextOf(const FieldValue& v) { return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string(); }

// Red sits in the lowest byte, then green, then blue: 33023 (0x80FF) gives red 255, green 128,
// blue 0. The colour button in Make packs a chosen colour in the same order, so the two must
// change together.
QColor ColourOf(int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QIcon Swatch(const QColor& colour, int edge) {
    QPixmap pixmap(edge, edge);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // drawRect with a one-pixel pen reaches one pixel beyond the given size, so edge - 1 keeps the
    // right and bottom lines inside the pixmap.
    painter.drawRect(0, 0, edge - 1, edge - 1);
    return QIcon(pixmap);
}

// The capacity of an item's text field in bytes (251 for the caption).
int CapacityOf(const char* field) {
    for (const auto& f : ItemEntryFields())
        if (std::string_view(f.Name) == field) return f.Capacity;
    // A field without an entry in the table gets 65535 bytes, the limit Make also uses for the
    // texts of the show's settings.
    return 0xFFFF;
}

}  // namespace

QString EffectListText(const std::string& bytes) {
    QStringList numbers;
    // Each byte is one effect number, not a character. The cast keeps a byte above 127 from
    // turning negative where char is signed.
    for (const char c : bytes) numbers.append(QString::number(static_cast<unsigned char>(c)));
    return numbers.join(", ");
}

// Commas and white space separate alike and empty parts are dropped, so "1,17 120," gives three
// bytes. One bad number rejects the whole text: "5, 121" gives nullopt, not the 5 alone. An empty
// text is no error; it gives an empty selection, for which the editor shows its placeholder.
std::optional<std::string> EffectListBytes(const QString& text) {
    std::string bytes;
    for (const QString& part : text.split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 1 || n > 120) return std::nullopt;
        bytes += static_cast<char>(n);
    }
    return bytes;
}

// The rows follow the order of the table. The closing Refresh already reads the document and calls
// selection(), so both must be usable when the panel is constructed.
FieldPanel::FieldPanel(ShowDocument& doc, std::span<const FieldSpec> fieldSpecs, std::function<QList<int>()> selection,
                       QWidget* parent)
    : QWidget(parent), doc_(doc), selection_(std::move(selection)) {
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    for (const FieldSpec& fieldSpec : fieldSpecs) {
        Row row = Make(fieldSpec);
        auto* label = new QLabel(tr(fieldSpec.Label), this);
        // Some editors are holders around the real input and name it as their focus proxy. The
        // buddy has to be that input, so that the label's mnemonic key leads to it.
        label->setBuddy(row.Editor->focusProxy() ? row.Editor->focusProxy() : row.Editor);
        if (fieldSpec.Tip) {
            label->setToolTip(tr(fieldSpec.Tip));
            row.Editor->setToolTip(tr(fieldSpec.Tip));
        }
        form->addRow(label, row.Editor);
        rows_.push_back(std::move(row));
    }
    Refresh();
}

// Compares the field's name only, not its place or bit. When several rows edit bits of one field,
// the first in table order is returned; null means that no row has the field.
QWidget* FieldPanel::EditorOf(const char* field) const {
    for (const Row& row : rows_)
        if (std::string_view(row.Def->Field) == field) return row.Editor->focusProxy() ? row.Editor->focusProxy() : row.Editor;
    return nullptr;
}

void FieldPanel::Refresh() {
    // Putting a value into a spin box or a text box can fire the same signal as typing. While the
    // flag is set, Set returns at once; without it a refresh could push undo steps.
    refreshing_ = true;
    bool anyItem = false;
    for (const Row& row : rows_) {
        const std::vector<FieldValue> values = Values(*row.Def);
        anyItem |= row.Def->Place == FieldPlace::Item;
        // The list is empty only for item fields with no valid row selected. A settings field
        // yields one value even when it is unset, so its editor stays enabled.
        row.Editor->setEnabled(!values.empty());
        row.Show(values);
    }
    refreshing_ = false;
}

// Gives one value for each valid selected row, or exactly one for a settings field. The integer
// read is tried first and the text read serves the fields that have none. A bit comes back as 0 or
// 1, so items that differ in other bits still count as the same: with Min 4, the values 5 and 12
// both give 1.
std::vector<FieldValue> FieldPanel::Values(const FieldSpec& fieldSpec) const {
    const ShowManifest& m = doc_.Manifest();
    const std::string field = fieldSpec.Field;
    std::vector<FieldValue> values;
    switch (fieldSpec.Place) {
        case FieldPlace::Item:
            for (int row : selection_()) {
                // Rows outside the list are passed over, as the document does for edits in Sorted.
                if (row < 0 || row >= static_cast<int>(m.Images.size())) continue;
                const ManifestImage& image = m.Images[static_cast<size_t>(row)];
                if (fieldSpec.Kind == FieldKind::MaskName) values.emplace_back(image.Mask);
                else if (fieldSpec.Kind == FieldKind::SoundName) values.emplace_back(image.EnterSound);
                else if (auto v = image.Int(field)) values.emplace_back(fieldSpec.Kind == FieldKind::Bit ? int32_t((*v & fieldSpec.Min) != 0) : *v);
                else values.emplace_back(image.Text(field));
            }
            break;
        case FieldPlace::Header:
            if (auto v = m.Settings.HeaderInt(field)) values.emplace_back(fieldSpec.Kind == FieldKind::Bit ? int32_t((*v & fieldSpec.Min) != 0) : *v);
            else values.emplace_back(m.Settings.HeaderText(field));
            break;
        case FieldPlace::String: {
            const ManifestString* s = m.Settings.String(field);
            values.emplace_back(s ? s->Text : std::string());
            break;
        }
        case FieldPlace::Section: values.emplace_back(m.Settings.SectionFile(field)); break;
    }
    return values;
}

void FieldPanel::Set(const FieldSpec& fieldSpec, const FieldValue& value, bool merge) {
    if (refreshing_) return;
    const std::string field = fieldSpec.Field;
    // The label doubles as the undo text: "&Caption:" becomes "Change Caption".
    const QString what = tr("Change %1").arg(tr(fieldSpec.Label).remove('&').remove(':'));
    // Consecutive edits with the same id can fold into one undo step, so the id is derived from
    // the field's name. It lies in 1 to 50000, below the 100000 that EditImages adds to keep items
    // apart from settings. An id of -1 keeps the undo stack from merging.
    const int mergeId = merge ? static_cast<int>(qHash(QString::fromLatin1(fieldSpec.Field)) % 50000) + 1 : -1;
    switch (fieldSpec.Place) {
        case FieldPlace::Item:
            doc_.EditImages(selection_(), what, [&](ManifestImage& image) {
                if (fieldSpec.Kind == FieldKind::MaskName) image.Mask = TextOf(value);
                else if (fieldSpec.Kind == FieldKind::SoundName) image.EnterSound = TextOf(value);
                else if (fieldSpec.Kind == FieldKind::Bit) {
                    // Each item starts from its own old value and only the bit in Min changes, so
                    // the other bits survive. With Min 4, an old value of 3 becomes 7 when the box
                    // is checked and 3 again when it is cleared.
                    const int32_t old = image.Int(field).value_or(0);
                    image.SetInt(field, IntOf(value) ? old | fieldSpec.Min : old & ~fieldSpec.Min);
                } else if (std::holds_alternative<int32_t>(value)) image.SetInt(field, IntOf(value));
                else image.SetText(field, TextOf(value));
            }, mergeId);
            break;
        case FieldPlace::Header:
            doc_.EditSettings(what, [&](ManifestSettings& s) {
                if (fieldSpec.Kind == FieldKind::Bit) {
                    const int32_t old = s.HeaderInt(field).value_or(0);
                    s.SetHeaderInt(field, IntOf(value) ? old | fieldSpec.Min : old & ~fieldSpec.Min);
                } else if (std::holds_alternative<int32_t>(value)) s.SetHeaderInt(field, IntOf(value));
                else s.SetHeaderText(field, TextOf(value));
            }, mergeId);
            break;
        case FieldPlace::String:
            doc_.EditSettings(what, [&](ManifestSettings& s) { s.SetString(field, TextOf(value)); }, mergeId);
            break;
        case FieldPlace::Section:
            doc_.EditSettings(what, [&](ManifestSettings& s) { s.SetSectionFile(field, TextOf(value)); }, mergeId);
            break;
    }
}

// The handlers connected here call Set and the returned function only displays. The check boxes
// and lists listen to clicked and activated, which setting a state or index from code does not
// raise; valueChanged and textChanged do come from code too and rely on the refreshing_ test in
// Set.
FieldPanel::Row FieldPanel::Make(const FieldSpec& fieldSpec) {
    const QString mixed = tr("mixed");
    switch (fieldSpec.Kind) {
        case FieldKind::Number: {
            auto* spin = new QSpinBox(this);
            spin->setAccelerated(true);
            // Min - 1 is what the box holds while it shows "mixed"; it is no value of the field
            // and must not be written. Merging is on because typing 120 can arrive as 1, 12 and
            // 120, which should be undone together.
            connect(spin, &QSpinBox::valueChanged, this, [this, &fieldSpec](int v) {
                if (v >= fieldSpec.Min) Set(fieldSpec, v, true);
            });
            return {&fieldSpec, spin, [spin, &fieldSpec, mixed](const std::vector<FieldValue>& values) {
                        const bool same = AllSame(values);
                        // Qt shows the special text at the minimum, so differing values widen the
                        // range by one: with Min 0 and Max 100 the box runs from -1 and shows
                        // "mixed" there. The range must be set before the value, because setValue
                        // clamps and -1 would end as 0 under the old range.
                        spin->setRange(same ? fieldSpec.Min : fieldSpec.Min - 1, fieldSpec.Max);
                        spin->setSpecialValueText(!same ? mixed : fieldSpec.AtMin ? tr(fieldSpec.AtMin) : QString());
                        spin->setValue(same ? IntOf(values[0]) : fieldSpec.Min - 1);
                    }};
        }
        case FieldKind::Flag:
        case FieldKind::Bit: {
            auto* box = new QCheckBox(this);
            connect(box, &QCheckBox::clicked, this, [this, box, &fieldSpec] {
                // A click settles a mixed box: it ends checked or unchecked, and with the third
                // state taken away the next click toggles between these two.
                if (box->checkState() == Qt::PartiallyChecked) box->setCheckState(Qt::Checked);
                box->setTristate(false);
                Set(fieldSpec, box->isChecked() ? 1 : 0, false);
            });
            return {&fieldSpec, box, [box](const std::vector<FieldValue>& values) {
                        const bool same = AllSame(values);
                        box->setTristate(!same);
                        box->setCheckState(!same ? Qt::PartiallyChecked : IntOf(values[0]) ? Qt::Checked : Qt::Unchecked);
                    }};
        }
        case FieldKind::Choice: {
            auto* combo = new QComboBox(this);
            combo->setPlaceholderText(mixed);
            if (const NamedField* named = NamedFieldOf(fieldSpec.Field)) {
                // When several names share a value, the first in the table is listed and the
                // others are left out, so a value has one entry for findData to find.
                std::set<int32_t> seen;
                for (const CodeName& n : named->Names)
                    if (seen.insert(n.Value).second) combo->addItem(QString::fromLatin1(n.Name), n.Value);
            }
            connect(combo, &QComboBox::activated, this, [this, combo, &fieldSpec](int index) {
                if (index >= 0) Set(fieldSpec, combo->itemData(index).toInt(), false);
            });
            return {&fieldSpec, combo, [combo](const std::vector<FieldValue>& values) {
                        if (!AllSame(values)) return combo->setCurrentIndex(-1);
                        int index = combo->findData(IntOf(values[0]));
                        // A value without a code name is added to the list as its number, so that
                        // it can be shown without being changed. The entry stays for later
                        // choices.
                        if (index < 0) {
                            combo->addItem(QString::number(IntOf(values[0])), IntOf(values[0]));
                            index = combo->count() - 1;
                        }
                        combo->setCurrentIndex(index);
                    }};
        }
        case FieldKind::Colour: {
            auto* holder = new QWidget(this);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* button = new QPushButton(holder);
            layout->addWidget(button, 1);
            holder->setFocusProxy(button);
            // Shared by the click handler and the display function, which both live on after this
            // call. Differing values return before it is changed, so the dialog then opens on the
            // colour shown last.
            auto current = std::make_shared<int32_t>(0);
            connect(button, &QPushButton::clicked, this, [this, button, current, &fieldSpec] {
                const QColor chosen = QColorDialog::getColor(*current == kNoColor ? Qt::black : ColourOf(*current), button,
                                                             tr(fieldSpec.Label).remove('&'));
                // A cancelled dialog gives an invalid colour, and nothing is written.
                if (chosen.isValid()) Set(fieldSpec, int32_t(chosen.red() | chosen.green() << 8 | chosen.blue() << 16), false);
            });
            if (fieldSpec.Min == 1) {
                auto* none = new QToolButton(holder);
                none->setText(tr("None"));
                layout->addWidget(none);
                connect(none, &QToolButton::clicked, this, [this, &fieldSpec] { Set(fieldSpec, kNoColor, false); });
            }
            return {&fieldSpec, holder, [button, current, mixed](const std::vector<FieldValue>& values) {
                        const int edge = button->fontMetrics().height();
                        if (!AllSame(values)) {
                            button->setText(mixed);
                            button->setIcon({});
                            return;
                        }
                        *current = IntOf(values[0]);
                        if (*current == kNoColor) {
                            button->setText(tr("none"));
                            button->setIcon({});
                        } else {
                            button->setText(QString::fromStdString(ColourText(*current)));
                            button->setIcon(Swatch(ColourOf(*current), edge));
                        }
                    }};
        }
        case FieldKind::LongText: {
            auto* edit = new QPlainTextEdit(this);
            edit->setTabChangesFocus(true);
            edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * 5);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, &fieldSpec] {
                std::string bytes;
                const std::string text = edit->toPlainText().toStdString();
                // The text is stored as UTF-8; the single-byte form is made only to test that it
                // exists and fits 65535 bytes. While the test fails, the document keeps the last
                // text that passed.
                if (ToSingleByte(text, bytes) && bytes.size() <= 0xFFFF) Set(fieldSpec, text, true);
            });
            return {&fieldSpec, edit, [edit, &fieldSpec, this](const std::vector<FieldValue>& values) {
                        const ManifestString* s = doc_.Manifest().Settings.String(fieldSpec.Field);
                        edit->setPlaceholderText(s && !s->File.empty()
                                                     ? tr("Taken from the file %1; what you type here replaces it").arg(QString::fromStdString(s->File))
                                                     : QString());
                        const QString text = QString::fromStdString(values.empty() ? std::string() : TextOf(values[0]));
                        // Setting the text puts the cursor back at the start, so it is done only
                        // when the text differs. Otherwise a refresh after a keystroke would
                        // disturb the typing.
                        if (edit->toPlainText() != text) edit->setPlainText(text);
                    }};
        }
        case FieldKind::Text:
        case FieldKind::Effects:
        case FieldKind::File: {
            auto* holder = new QWidget(this);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* edit = new QLineEdit(holder);
            layout->addWidget(edit, 1);
            holder->setFocusProxy(edit);
            if (fieldSpec.Kind == FieldKind::Effects) edit->setPlaceholderText(tr("the show's effects"));
            // editingFinished can come on Enter and again when the focus leaves, changed or not.
            // The modified flag lets only a text the user changed through; without it, leaving a
            // blank "mixed" field would write an empty text to all the selected items. A refused
            // text turns the box red and is not written.
            auto commit = [this, edit, &fieldSpec] {
                if (!edit->isModified()) return;
                edit->setModified(false);
                const QString text = edit->text();
                std::string value = text.toStdString(), bytes;
                bool ok = true;
                if (fieldSpec.Kind == FieldKind::Effects) {
                    const auto parsed = EffectListBytes(text);
                    ok = parsed.has_value();
                    if (ok) value = *parsed;
                } else if (fieldSpec.Kind == FieldKind::Text) {
                    // The limit applies to the single-byte form, not to the UTF-8 in value. Item
                    // texts have their own capacities.
                    ok = ToSingleByte(value, bytes) &&
                         static_cast<int>(bytes.size()) <= (fieldSpec.Place == FieldPlace::Item ? CapacityOf(fieldSpec.Field) : 0xFFFF);
                }
                edit->setStyleSheet(ok ? QString() : "QLineEdit { background: #ffd0d0; }");
                if (ok) Set(fieldSpec, value, false);
            };
            connect(edit, &QLineEdit::editingFinished, this, commit);
            if (fieldSpec.Kind == FieldKind::File) {
                auto* browse = new QToolButton(holder);
                browse->setText(tr("…"));
                browse->setToolTip(tr("Choose a file"));
                layout->addWidget(browse);
                connect(browse, &QToolButton::clicked, this, [this, edit, &fieldSpec] {
                    const QString chosen = QFileDialog::getOpenFileName(this, tr(fieldSpec.Label).remove('&'),
                                                                        QString::fromStdString(doc_.Folder()));
                    if (chosen.isEmpty()) return;
                    // setText clears the modified flag and commit ignores an unmodified text, so
                    // the flag has to be set by hand before the signal is raised.
                    edit->setText(QString::fromStdString(doc_.ManifestPathOf(chosen.toStdString())));
                    edit->setModified(true);
                    emit edit->editingFinished();
                });
            }
            return {&fieldSpec, holder, [edit, &fieldSpec, mixed](const std::vector<FieldValue>& values) {
                        const bool same = AllSame(values);
                        edit->setPlaceholderText(!same ? mixed : fieldSpec.Kind == FieldKind::Effects ? tr("the show's effects") : QString());
                        const std::string value = same ? TextOf(values[0]) : std::string();
                        const QString text = fieldSpec.Kind == FieldKind::Effects ? EffectListText(value) : QString::fromStdString(value);
                        if (edit->text() != text) edit->setText(text);
                        // A refresh shows the stored value again, so a refused text and its red
                        // background go, and leaving the field writes nothing.
                        edit->setModified(false);
                        edit->setStyleSheet({});
                    }};
        }
        case FieldKind::MaskName:
        case FieldKind::SoundName: {
            auto* combo = new QComboBox(this);
            combo->setPlaceholderText(mixed);
            connect(combo, &QComboBox::activated, this, [this, combo, &fieldSpec](int index) {
                if (index < 0) return;
                const bool sound = fieldSpec.Kind == FieldKind::SoundName;
                // The type of an entry's data tells the entries apart: names and "(none)" hold a
                // QString, the entry that opens the file dialog holds an int. A name is thus never
                // mistaken for that entry, whatever it says.
                if (combo->itemData(index).typeId() != QMetaType::Int)
                    return Set(fieldSpec, combo->itemData(index).toString().toStdString(), false);
                // A file the show does not hold yet becomes one of its entries.
                const QString chosen = QFileDialog::getOpenFileName(
                    this, sound ? tr("Enter sound") : tr("Mask"), QString::fromStdString(doc_.Folder()),
                    sound ? tr("Sounds (*.wav *.mp3 *.ogg *.flac *.mid *.midi *.wma *.m4a);;All files (*)")
                          : tr("Masks (*.png *.bmp *.gif *.wmf *.emf);;All files (*)"));
                if (!chosen.isEmpty()) doc_.UseFileFor(selection_(), chosen.toStdString(), sound);
                // Choosing the file entry left it selected in the list. Refresh puts the items'
                // real mask or sound back after a cancelled dialog, and lists the new entry after
                // a choice.
                Refresh();
            });
            return {&fieldSpec, combo, [this, combo, &fieldSpec](const std::vector<FieldValue>& values) {
                        // The list is rebuilt at each refresh because the show's masks and sounds
                        // can change in between. Entries without a name are left out, since items
                        // refer to them by name.
                        combo->clear();
                        combo->addItem(tr("(none)"), QString());
                        const ManifestSettings& s = doc_.Manifest().Settings;
                        if (fieldSpec.Kind == FieldKind::MaskName) {
                            for (const ManifestMask& m : s.Masks)
                                if (!m.Name.empty()) combo->addItem(QString::fromStdString(m.Name), QString::fromStdString(m.Name));
                        } else {
                            for (const ManifestSound& m : s.Sounds)
                                if (!m.Name.empty()) combo->addItem(QString::fromStdString(m.Name), QString::fromStdString(m.Name));
                        }
                        combo->addItem(fieldSpec.Kind == FieldKind::MaskName ? tr("A mask file…") : tr("A sound file…"), 1);
                        combo->setCurrentIndex(AllSame(values) ? combo->findData(QString::fromStdString(TextOf(values[0]))) : -1);
                    }};
        }
    }
    // Reached only by a kind without a case above. The empty widget spares the constructor and
    // Refresh a null test.
    return {&fieldSpec, new QWidget(this), [](const std::vector<FieldValue>&) {}};
}

}  // namespace qs::tool
