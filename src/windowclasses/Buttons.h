#pragma once
// The bitmap button: a push button with a picture left of its caption.

#include "StdCtrls.h"

// bkCustom: picture and caption as set. bkOK: "OK", the check-mark picture, default button, modal
// result OK. bkCancel: "Cancel", the cross picture, cancel button, modal result Cancel.
enum TBitBtnKind { bkCustom, bkOK, bkCancel };

class TBitBtn : public TButton {
public:
    explicit TBitBtn(TWinControl *parent);

    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const { return kind_; }
    // The picture; with NumGlyphs 2 it holds the normal image and, right of it, the greyed one shown
    // while the button is disabled. The colour of its bottom-left pixel is transparent.
    void SetGlyph(const TPicture &glyph);
    const TPicture &Glyph() const { return glyph_; }
    void SetNumGlyphs(int count);
    // Margin: pixels from the left edge to the picture (-1: picture and caption centred together).
    // Spacing: pixels between picture and caption (-1: caption centred in the room that is left).
    void SetMargin(int margin);
    void SetSpacing(int spacing);
    int Margin() const { return margin_; }
    int Spacing() const { return spacing_; }

    // The picture as it is drawn in the given state, transparency applied.
    QImage GlyphImage(bool enabled) const;

private:
    friend class BitButtonWidget;
    // Cuts the picture into the images of the two states, transparency applied, once per picture.
    void PrepareGlyphImages();
    TBitBtnKind kind_ = bkCustom;
    TPicture glyph_;
    int numGlyphs_ = 1;
    int margin_ = -1;
    int spacing_ = 4;
    QImage enabledGlyph_;
    QImage disabledGlyph_;
};
