// The windows in the user's palette: the system colours of every window (text, window, button face,
// highlight) follow the palette the desktop gives, light or dark, so that every text stays readable
// on what it is drawn on. Only the fixed pictures and the colours a description fixes (the about
// box's red memo) stay as they are.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <functional>
#include <optional>

namespace {
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

// The contrast ratio of two colours by their relative luminance: 1 for the same, 21 for black on white.
double Luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What text a widget shows on what, by the roles its style draws it with.
struct TextOn {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};
std::optional<TextOn> TextRoles(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget))
        return TextOn{QPalette::Text, QPalette::Base};
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QPushButton *>(widget))
        return TextOn{QPalette::ButtonText, QPalette::Button};
    if (qobject_cast<const QLabel *>(widget) || qobject_cast<const QCheckBox *>(widget) ||
        qobject_cast<const QGroupBox *>(widget))
        return TextOn{QPalette::WindowText, QPalette::Window};
    return std::nullopt;
}

QString Describe(const QWidget *widget)
{
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\" in \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->window()->windowTitle());
}

// Every shown, enabled widget of the window that draws text: its text role against its background
// role in the palette it is drawn with.
QStringList UnreadableByPalette(QWidget *window)
{
    QStringList faults;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const std::optional<TextOn> roles = TextRoles(widget);
        if (!roles || !widget->isVisible() || !widget->isEnabled())
            continue;
        const QPalette &palette = widget->palette();
        // Both colours fixed by the description (the about box's memo) are no system colours.
        const QPalette &system = QApplication::palette();
        if (palette.color(roles->text) != system.color(roles->text) &&
            palette.color(roles->background) != system.color(roles->background))
            continue;
        const double contrast = Contrast(palette.color(roles->text), palette.color(roles->background));
        if (contrast < 4.5)
            faults << QStringLiteral("%1: contrast %2").arg(Describe(widget)).arg(contrast, 0, 'f', 1);
    }
    return faults;
}

// The text of a label or check box as drawn: the colour the most pixels have is the background, and
// the pixel that stands out most from it is the text's.
QStringList UnreadableAsDrawn(QWidget *window)
{
    QStringList faults;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const bool label =
            qobject_cast<QLabel *>(widget) && !qobject_cast<QLabel *>(widget)->text().isEmpty();
        if (!(label || qobject_cast<QCheckBox *>(widget)) || !widget->isVisible() || !widget->isEnabled())
            continue;
        // Cut from the whole window, so that the label stands on what it is drawn on.
        const QImage drawn =
            window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                ++counts[drawn.pixel(x, y)];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = qMax(best, Contrast(QColor(it.key()), QColor(background)));
        if (best < 3)
            faults << QStringLiteral("%1: drawn with contrast %2").arg(Describe(widget)).arg(best, 0, 'f', 1);
    }
    return faults;
}

// Shows every window of the program as it is used, a bitmap selected in the main window, and
// collects what a check finds in each.
QStringList InEveryWindow(const std::function<QStringList(QWidget *)> &check)
{
    FileCtrls->FilterComboBox1->Pick(1);
    FileCtrls->FileListBox1->SelectIndex(0);
    ViewerFile = ViewerSourceName = QStringLiteral("FERRARI.BMP");
    AboutBox2->Label1->SetCaption(QStringLiteral("Converting All Car-JAM Files To BMP"));
    QStringList faults;
    for (TForm *form :
         {static_cast<TForm *>(FileCtrls), static_cast<TForm *>(Form1), static_cast<TForm *>(AboutBox),
          static_cast<TForm *>(AboutBox1), static_cast<TForm *>(BtnRightDlg), static_cast<TForm *>(AboutBox2),
          static_cast<TForm *>(BtnRightDlg1)}) {
        form->Show();
        QApplication::processEvents();
        faults += check(form->Window());
        if (form != FileCtrls)
            form->Hide();
    }
    return faults;
}

// Sets the application's palette for as long as it lives, as the desktop does.
class PaletteSetting {
public:
    explicit PaletteSetting(const QPalette &palette) : old_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~PaletteSetting() { QApplication::setPalette(old_); }
    PaletteSetting(const PaletteSetting &) = delete;
    PaletteSetting &operator=(const PaletteSetting &) = delete;

private:
    QPalette old_;
};

const QList<QPair<QString, QByteArray>> Cars = {{"FERRARI.JAM", "jam"}, {"FERRARI.BMP", MakeBitmap(16, 16)}};
} // namespace

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    // The palette given before the windows are made, and one the desktop switches to while they are
    // open: every text reads against what it is drawn on.
    void everyTextIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("switchedWhileOpen");
        QTest::newRow("light palette") << false << false;
        QTest::newRow("dark palette") << true << false;
        QTest::newRow("switched to dark while open") << true << true;
    }
    void everyTextIsReadable()
    {
        QFETCH(bool, dark);
        QFETCH(bool, switchedWhileOpen);
        const QPalette wanted = dark ? DarkPalette() : QApplication::style()->standardPalette();
        std::optional<PaletteSetting> palette;
        if (!switchedWhileOpen)
            palette.emplace(wanted);
        LivrixRun run(BothPaths, Cars);
        run.Start();
        if (switchedWhileOpen)
            palette.emplace(wanted);
        const QStringList byPalette = InEveryWindow(UnreadableByPalette);
        QVERIFY2(byPalette.isEmpty(), qPrintable(byPalette.join('\n')));
        const QStringList asDrawn = InEveryWindow(UnreadableAsDrawn);
        QVERIFY2(asDrawn.isEmpty(), qPrintable(asDrawn.join('\n')));
    }

    // The system colours are the palette's: a label's text and a button's face are the dark
    // palette's own, not black or the light grey of the described look.
    void systemColoursFollowThePalette()
    {
        const PaletteSetting palette(DarkPalette());
        LivrixRun run(BothPaths, Cars);
        run.Start();
        const QPalette dark = DarkPalette();
        QCOMPARE(FileCtrls->Label2->Widget()->palette().color(QPalette::WindowText),
                 dark.color(QPalette::WindowText));
        QCOMPARE(FileCtrls->CheckBox1->Widget()->palette().color(QPalette::WindowText),
                 dark.color(QPalette::WindowText));
        QCOMPARE(FileCtrls->BitBtn5->Widget()->palette().color(QPalette::Button),
                 dark.color(QPalette::Button));
        QCOMPARE(FileCtrls->FileListBox1->Widget()->palette().color(QPalette::Highlight),
                 dark.color(QPalette::Highlight));
        QCOMPARE(AboutBox2->Label1->Widget()->palette().color(QPalette::WindowText),
                 dark.color(QPalette::WindowText));
        // The colours a description fixes stay: the about box's white text on red.
        QCOMPARE(AboutBox1->Memo1->Font().Color, QColor(Qt::white));
    }
};

QTEST_MAIN(PaletteTest)
#include "tst_palette.moc"
