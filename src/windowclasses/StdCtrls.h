#pragma once
// The standard controls: labels, edits, combo boxes, check boxes, buttons, group boxes and memos.
//
// On every control, setting a text equal to the current one does nothing and raises no event.

#include "Controls.h"

#include <QPointer>
#include <QStringList>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class LengthAndCharsetValidator;

enum TAlignment { taLeftJustify, taCenter, taRightJustify };

class TLabel : public TControl {
public:
    explicit TLabel(TWinControl *parent);
    QString Caption() const { return caption_; }
    // An "&" marks the next letter: Alt with that letter moves the focus to the focus control.
    void SetCaption(const QString &caption);
    // The focus control also takes the caption as the name a screen reader reads for it (without
    // the "&" and a closing colon), now and whenever the caption changes.
    void SetFocusControl(TControl *control);
    // Gives the caption as that name to a control that the label stands for but does not lead the
    // focus to: a field under a label whose letter leads to the list below it, or a label with no
    // letter at all.
    void AddNamedControl(TControl *control);
    void SetAlignment(TAlignment alignment);
    void SetWordWrap(bool wrap);

private:
    QLabel *Label() const;
    void NameControls() const;
    QString caption_;
    TControl *focusControl_ = nullptr;
    std::vector<TControl *> namedControls_;
    std::vector<QPointer<QLabel>> readerLabels_; // one hidden label per named control
};

// A one-line edit. Its modified flag is set by the program or by typing and cleared when the text is
// replaced by a different one; every real change raises OnChange.
class TEdit : public TControl {
public:
    explicit TEdit(TWinControl *parent);

    QString Text() const;
    void SetText(const QString &text);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    bool ReadOnly() const;
    // A read-only edit takes no typed text, but still takes the focus and reports key presses.
    void SetReadOnly(bool readOnly);
    // Limits only what the user types; texts set by the program are kept whole. 0: no limit.
    void SetMaxLength(int length);
    // Keeps typed text to characters that are safe in a file name.
    void SetOEMConvert(bool convert);
    void SelectAll();
    QString SelText() const;

    TNotifyEvent OnChange;

private:
    QLineEdit *Line() const;
    void TextChanged();
    bool modified_ = false;
    bool settingText_ = false;
    LengthAndCharsetValidator *validator_;
};

// The one style the windows use: an editable text field with a drop-down list.
enum TComboBoxStyle { csDropDown };

class TComboBox : public TControl {
public:
    TComboBox(TWinControl *parent, TComboBoxStyle style = csDropDown);

    QString Text() const;
    void SetText(const QString &text);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    int ItemIndex() const;
    void SetSorted(bool sorted);
    void SetMaxLength(int length);
    // The drop-down's rows take the height of the control's font (13 pixels for the described
    // 11-pixel font), so the described height needs nothing more.
    void SetItemHeight(int) {}

    TNotifyEvent OnChange;

    QComboBox *Combo() const;
    // The text field inside takes the focus on its own: it reads by the same name.
    void SetAccessibleName(const QString &name) override;

private:
    void TextChanged();
    bool sorted_ = false;
    bool settingText_ = false;
    LengthAndCharsetValidator *validator_;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TWinControl *parent);
    QString Caption() const;
    void SetCaption(const QString &caption);
    bool Checked() const;
    void SetChecked(bool checked);
    TNotifyEvent OnClick;
};

class TButton : public TControl {
public:
    explicit TButton(TWinControl *parent);
    TButton(TWinControl *parent, QPushButton *widget);

    QString Caption() const { return caption_; }
    virtual void SetCaption(const QString &caption);
    // Enter anywhere in the window presses the default button, Esc the cancel button.
    void SetDefault(bool isDefault);
    void SetCancel(bool isCancel);
    // A button with a modal result ends its modal window with that result after its click handler.
    void SetModalResult(int result) { modalResult_ = result; }
    int ModalResult() const { return modalResult_; }

    // Presses the button: its click handler, then its modal result.
    void Click() override;
    bool WantsKey(char16_t key) override;

    TNotifyEvent OnClick;

protected:
    QPushButton *Button() const;

private:
    QString caption_;
    int modalResult_ = 0;
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TWinControl *parent);
    void SetCaption(const QString &caption);
};

class TMemo : public TControl {
public:
    // A memo in a font of its own from the start, as if SetFont followed: its text is never laid out
    // in its parent's font, so a parent's font that nothing shows is never loaded.
    TMemo(TWinControl *parent, const TFont &font);
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    void SetReadOnly(bool readOnly);
    void SetColor(const QColor &color);

private:
    QPlainTextEdit *Edit() const;
};
