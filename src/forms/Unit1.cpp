#include "Unit1.h"

TForm1 *Form1 = nullptr;
QString ViewerFile;
QString ViewerSourceName;
int16_t ImageHeight = 0;
int16_t ImageWidth = 0;

TForm1::TForm1()
{
    SetCaption(QStringLiteral("Pomi's BMP-Viewer"));
    SetBorderStyle(bsSizeable);
    SetPosition(poDefaultSizeOnly);
    SetScreenPlace(4, 2);
    SetClientSize(249, 185);
    SetKeyPreview(true);
    SetFont(TFont::System());
}
