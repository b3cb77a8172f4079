#include "StdCtrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>

// Holds typed text to a length and, for file names, to safe characters. Texts that the program
// sets are never refused: only a change that makes the text longer than the limit is.
class LengthAndCharsetValidator : public QValidator {
public:
    explicit LengthAndCharsetValidator(QObject *parent) : QValidator(parent) {}
    int maxLength = 0;
    bool fileNameSafe = false;
    QString previous;

    State validate(QString &input, int &) const override
    {
        if (maxLength > 0 && input.size() > maxLength && input.size() > previous.size())
            return Invalid;
        if (fileNameSafe) {
            for (QChar c : Inserted(input))
                if (!SafeInFileName(c))
                    return Invalid;
        }
        return Acceptable;
    }

    // What the change put in: the input less what it shares with the previous text at both ends.
    QString Inserted(const QString &input) const
    {
        qsizetype start = 0;
        const qsizetype shortest = qMin(input.size(), previous.size());
        while (start < shortest && input.at(start) == previous.at(start))
            ++start;
        qsizetype end = 0;
        while (end < shortest - start &&
               input.at(input.size() - 1 - end) == previous.at(previous.size() - 1 - end))
            ++end;
        return input.mid(start, input.size() - start - end);
    }

    // No path separator, no control character: what a bare file name may hold on this system.
    static bool SafeInFileName(QChar c) { return c.isPrint() && c != QLatin1Char('/'); }
};

namespace {
// A caption as a screen reader should read it: "&&" is a plain "&", a single "&" only marks the
// letter, and a closing colon belongs to the look of a label, not to the name.
QString SpokenCaption(const QString &caption)
{
    QString spoken;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size())
            break;
        spoken += caption.at(i);
    }
    spoken = spoken.trimmed();
    if (spoken.endsWith(QLatin1Char(':')))
        spoken.chop(1);
    return spoken.trimmed();
}
} // namespace

// ---------------------------------------------------------------------------------------------

TLabel::TLabel(TWinControl *parent) : TControl(parent, new QLabel(HostOf(parent)))
{
    Widget()->setFocusPolicy(Qt::NoFocus);
    Label()->setAttribute(Qt::WA_TranslucentBackground);
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label()->setTextFormat(Qt::PlainText);
}

QLabel *TLabel::Label() const
{
    return static_cast<QLabel *>(Widget());
}

void TLabel::SetCaption(const QString &caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    Label()->setText(caption);
    NameControls();
}

void TLabel::SetFocusControl(TControl *control)
{
    focusControl_ = control;
    Label()->setBuddy(control ? control->Widget() : nullptr);
    NameControls();
}

void TLabel::AddNamedControl(TControl *control)
{
    namedControls_.push_back(control);
    // A screen reader here takes a combo box's name from its text and its label from the label whose
    // buddy it is. A hidden label with the same words, buddy of the named control, gives it that
    // label without taking this label's letter from the focus control.
    auto *readerLabel = new QLabel(control->Widget()->parentWidget());
    readerLabel->hide();
    readerLabel->setTextFormat(Qt::PlainText);
    readerLabel->setBuddy(control->Widget());
    readerLabels_.emplace_back(readerLabel);
    NameControls();
}

void TLabel::NameControls() const
{
    const QString name = SpokenCaption(caption_);
    if (focusControl_)
        focusControl_->SetAccessibleName(name);
    for (TControl *control : namedControls_)
        control->SetAccessibleName(name);
    // A single "&" would give the hidden label a letter of its own.
    QString withoutLetter = name;
    withoutLetter.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (const QPointer<QLabel> &readerLabel : readerLabels_)
        if (readerLabel)
            readerLabel->setText(withoutLetter);
}

void TLabel::SetAlignment(TAlignment alignment)
{
    const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                     : alignment == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignLeft;
    Label()->setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetWordWrap(bool wrap)
{
    Label()->setWordWrap(wrap);
}

// ---------------------------------------------------------------------------------------------

TEdit::TEdit(TWinControl *parent) : TControl(parent, new QLineEdit(HostOf(parent)))
{
    validator_ = new LengthAndCharsetValidator(Widget());
    Line()->setValidator(validator_);
    Line()->setContextMenuPolicy(Qt::DefaultContextMenu);
    QObject::connect(Line(), &QLineEdit::textChanged, Widget(), [this](const QString &) { TextChanged(); });
}

QLineEdit *TEdit::Line() const
{
    return static_cast<QLineEdit *>(Widget());
}

QString TEdit::Text() const
{
    return Line()->text();
}

void TEdit::SetText(const QString &text)
{
    if (text == Text())
        return;
    settingText_ = true;
    Line()->setText(text);
    settingText_ = false;
    // A text set by the program shows from its start: in a narrow field the beginning of a path or
    // name says more than its end.
    Line()->setCursorPosition(0);
}

void TEdit::TextChanged()
{
    validator_->previous = Text();
    // The program replacing the text clears the flag; typing sets it.
    modified_ = !settingText_;
    Fire(OnChange);
}

bool TEdit::ReadOnly() const
{
    return Line()->isReadOnly();
}
void TEdit::SetReadOnly(bool readOnly)
{
    Line()->setReadOnly(readOnly);
}
void TEdit::SetMaxLength(int length)
{
    validator_->maxLength = length;
}
void TEdit::SetOEMConvert(bool convert)
{
    validator_->fileNameSafe = convert;
}
void TEdit::SelectAll()
{
    Line()->selectAll();
}
QString TEdit::SelText() const
{
    return Line()->selectedText();
}

// ---------------------------------------------------------------------------------------------

TComboBox::TComboBox(TWinControl *parent, TComboBoxStyle) : TControl(parent, new QComboBox(HostOf(parent)))
{
    QComboBox *combo = Combo();
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    validator_ = new LengthAndCharsetValidator(combo);
    combo->lineEdit()->setValidator(validator_);
    RouteKeysOf(combo->lineEdit());
    QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, combo,
                     [this](const QString &) { TextChanged(); });
}

QComboBox *TComboBox::Combo() const
{
    return static_cast<QComboBox *>(Widget());
}

void TComboBox::SetAccessibleName(const QString &name)
{
    TControl::SetAccessibleName(name);
    Combo()->lineEdit()->setAccessibleName(name);
}

QString TComboBox::Text() const
{
    return Combo()->lineEdit()->text();
}

void TComboBox::SetText(const QString &text)
{
    if (text == Text())
        return;
    settingText_ = true;
    Combo()->lineEdit()->setText(text);
    settingText_ = false;
}

void TComboBox::TextChanged()
{
    validator_->previous = Text();
    Fire(OnChange);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < Combo()->count(); ++i)
        items << Combo()->itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList &items)
{
    QStringList list = items;
    if (sorted_)
        list.sort(Qt::CaseInsensitive);
    // Filling the list leaves the text field as it was.
    const QString text = Text();
    settingText_ = true;
    Combo()->clear();
    Combo()->addItems(list);
    Combo()->lineEdit()->setText(text);
    settingText_ = false;
}

int TComboBox::ItemIndex() const
{
    return Combo()->currentIndex();
}

void TComboBox::SetSorted(bool sorted)
{
    sorted_ = sorted;
    if (sorted)
        SetItems(Items());
}

void TComboBox::SetMaxLength(int length)
{
    validator_->maxLength = length;
}

// ---------------------------------------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl *parent) : TControl(parent, new QCheckBox(HostOf(parent)))
{
    auto *box = static_cast<QCheckBox *>(Widget());
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool) { Fire(OnClick); });
}

QString TCheckBox::Caption() const
{
    return static_cast<QCheckBox *>(Widget())->text();
}
void TCheckBox::SetCaption(const QString &caption)
{
    static_cast<QCheckBox *>(Widget())->setText(caption);
}
bool TCheckBox::Checked() const
{
    return static_cast<QCheckBox *>(Widget())->isChecked();
}
void TCheckBox::SetChecked(bool checked)
{
    static_cast<QCheckBox *>(Widget())->setChecked(checked);
}

// ---------------------------------------------------------------------------------------------

TButton::TButton(TWinControl *parent) : TButton(parent, new QPushButton(HostOf(parent))) {}

TButton::TButton(TWinControl *parent, QPushButton *widget) : TControl(parent, widget)
{
    widget->setAutoDefault(false);
    QObject::connect(widget, &QPushButton::clicked, widget, [this](bool) { Click(); });
}

QPushButton *TButton::Button() const
{
    return static_cast<QPushButton *>(Widget());
}

void TButton::SetCaption(const QString &caption)
{
    caption_ = caption;
    Button()->setText(caption);
}

void TButton::SetDefault(bool isDefault)
{
    Form()->SetDefaultButton(isDefault ? this : nullptr);
}

void TButton::SetCancel(bool isCancel)
{
    Form()->SetCancelButton(isCancel ? this : nullptr);
}

void TButton::Click()
{
    if (!EventsEnabled())
        return;
    Fire(OnClick);
    if (modalResult_ != mrNone && Form()->Modal())
        Form()->SetModalResult(modalResult_);
}

bool TButton::WantsKey(char16_t key)
{
    // Enter presses the button that has the focus.
    if (key != Keys::Enter || !Enabled())
        return false;
    Click();
    return true;
}

// ---------------------------------------------------------------------------------------------

TGroupBox::TGroupBox(TWinControl *parent) : TWinControl(parent, new QGroupBox(HostOf(parent)))
{
    Widget()->setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::SetCaption(const QString &caption)
{
    static_cast<QGroupBox *>(Widget())->setTitle(caption);
}

// ---------------------------------------------------------------------------------------------

namespace {
// A plain text edit lays out its (empty) document as soon as it is made, in the font it has then,
// and again at every change of font. Made without a parent, it lays out in the application's font
// (at start-up the main window's, already loaded), then in its own, and keeps that when placed.
QPlainTextEdit *PlainTextEditIn(const TFont &font)
{
    auto *edit = new QPlainTextEdit();
    edit->setFont(font.ToQFont());
    return edit;
}
} // namespace

TMemo::TMemo(TWinControl *parent, const TFont &font) : TControl(parent, PlainTextEditIn(font))
{
    Edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetFont(font);
}

QPlainTextEdit *TMemo::Edit() const
{
    return static_cast<QPlainTextEdit *>(Widget());
}

QStringList TMemo::Lines() const
{
    return Edit()->toPlainText().split('\n');
}
void TMemo::SetLines(const QStringList &lines)
{
    Edit()->setPlainText(lines.join('\n'));
}

void TMemo::SetReadOnly(bool readOnly)
{
    Edit()->setReadOnly(readOnly);
    // Read-only text can still be selected and copied.
    Edit()->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             : Qt::TextEditorInteraction);
}

void TMemo::SetColor(const QColor &color)
{
    QPalette palette = Edit()->palette();
    palette.setColor(QPalette::Base, color);
    Edit()->setPalette(palette);
    Edit()->setAutoFillBackground(true);
}
