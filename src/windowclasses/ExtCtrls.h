#pragma once
// Bevels, panels and the picture control.

#include "Controls.h"

enum TBevelShape { bsBox, bsFrame };
enum TBevelStyle { bsLowered, bsRaised };
enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TBevel : public TControl {
public:
    explicit TBevel(TWinControl *parent);
    void SetShape(TBevelShape shape);
    void SetStyle(TBevelStyle style);
    TBevelShape Shape() const { return shape_; }
    TBevelStyle Style() const { return style_; }

private:
    friend class BevelWidget;
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl *parent);
    void SetBevelInner(TPanelBevel bevel);
    void SetBevelOuter(TPanelBevel bevel);
    void SetCaption(const QString &caption);

private:
    friend class PanelWidget;
    TPanelBevel inner_ = bvNone;
    TPanelBevel outer_ = bvRaised;
    QString caption_;
};

// The picture control. With Stretch the picture is drawn scaled to fill the control, pixel by
// pixel (no smoothing), so that at two and three times each picture pixel is a 2 x 2 or 3 x 3 block.
// Only the part of the control that needs painting is drawn; no scaled copy is ever made.
class TImage : public TControl {
public:
    explicit TImage(TWinControl *parent);

    TPicture &Picture() { return picture_; }
    // Loads a picture file and, with AutoSize, takes its size. On failure nothing changes.
    void LoadFromFile(const QString &fileName);
    // Takes a copy of another picture.
    void AssignPicture(const TPicture &picture);

    bool AutoSize() const { return autoSize_; }
    // With AutoSize the control takes the picture's size whenever it is set and whenever the
    // picture changes, provided both sides are greater than 0; its top-left corner stays.
    void SetAutoSize(bool autoSize);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);

private:
    friend class ImageWidget;
    void PictureChanged();
    TPicture picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
};
