// The window classes on their own: texts and change events, the modified flag, keys, windows, modal
// results, the activation rule, the one dispatch and the boxes, and the held file's delete.
#include "Application.h"
#include "Buttons.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "base/SysUtils.h"
#include "files/FileIdentity.h"
#include "files/HeldFile.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
class TestForm : public TForm {
public:
    TestForm()
    {
        SetCaption("Test");
        SetBorderStyle(bsDialog);
        SetClientSize(200, 100);
        Edit = new TEdit(this);
        Edit->SetBounds(0, 0, 100, 20);
        Edit->SetTabOrder(0);
        Other = new TEdit(this);
        Other->SetBounds(0, 30, 100, 20);
        Other->SetTabOrder(2);
        Ok = new TBitBtn(this);
        Ok->SetKind(bkOK);
        Ok->SetBounds(110, 0, 77, 27);
        Ok->SetTabOrder(1);
        Cancel = new TBitBtn(this);
        Cancel->SetKind(bkCancel);
        Cancel->SetBounds(110, 40, 77, 27);
        Cancel->SetTabOrder(3);
    }
    TEdit *Edit;
    TEdit *Other;
    TBitBtn *Ok;
    TBitBtn *Cancel;
};

void Type(QWidget *widget, const QString &text)
{
    QTest::keyClicks(widget, text);
}
} // namespace

class LayerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app_;
    QList<TBoxRequest> boxes_;
    TestForm *main_ = nullptr;
    TestForm *second_ = nullptr;

private slots:
    void init()
    {
        app_ = std::make_unique<TApplication>();
        app_->SetTitle("Livrix");
        boxes_.clear();
        app_->SetBoxSeam([this](const TBoxRequest &r) {
            boxes_ << r;
            return int(mrOk);
        });
        app_->CreateForm(main_);
        app_->CreateForm(second_);
    }
    void cleanup() { app_.reset(); }

    void settingTheSameTextRaisesNoChange()
    {
        int changes = 0;
        main_->Edit->OnChange = [&](TObject *) { ++changes; };
        main_->Edit->SetText("abc");
        main_->Edit->SetText("abc");
        QCOMPARE(changes, 1);
        main_->Edit->SetText("");
        QCOMPARE(changes, 2);
    }

    void modifiedFlagFollowsTypingAndReplacing()
    {
        TEdit *edit = main_->Edit;
        bool flagSeenInChange = true;
        edit->OnChange = [&](TObject *) { flagSeenInChange = edit->Modified(); };
        edit->SetModified(true);
        edit->SetText("new");
        // Replaced by a different text: the flag is cleared before the change event runs.
        QVERIFY(!flagSeenInChange);
        QVERIFY(!edit->Modified());
        edit->SetModified(true);
        edit->SetText("new");
        QVERIFY2(edit->Modified(), "an unchanged text keeps the flag");
        edit->SetModified(false);
        main_->Show();
        Type(edit->Widget(), "x");
        QVERIFY(edit->Modified());
        QVERIFY(flagSeenInChange);
    }

    void maxLengthLimitsOnlyTyping()
    {
        TEdit *edit = main_->Edit;
        edit->SetMaxLength(5);
        edit->SetText("a much longer text");
        QCOMPARE(edit->Text(), QString("a much longer text"));
        main_->Show();
        edit->SetText("abcd");
        static_cast<QLineEdit *>(edit->Widget())->end(false);
        Type(edit->Widget(), "efg");
        QCOMPARE(edit->Text(), QString("abcde"));
        // Deleting from a text longer than the limit still works.
        edit->SetText("0123456789");
        static_cast<QLineEdit *>(edit->Widget())->end(false);
        QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
        QCOMPARE(edit->Text(), QString("012345678"));
    }

    void oemConvertKeepsTypedNamesSafe()
    {
        TEdit *edit = main_->Edit;
        edit->SetOEMConvert(true);
        main_->Show();
        Type(edit->Widget(), "a/b c.bmp");
        QCOMPARE(edit->Text(), QString("ab c.bmp"));
        // Typing over a selection is held to the same characters.
        edit->SelectAll();
        Type(edit->Widget(), "/");
        QCOMPARE(edit->Text(), QString("ab c.bmp"));
        // A text set by the program is kept whole, and typing next to it still works.
        edit->SetText("x/y");
        static_cast<QLineEdit *>(edit->Widget())->end(false);
        Type(edit->Widget(), "z");
        QCOMPARE(edit->Text(), QString("x/yz"));
    }

    void readOnlyTakesFocusAndReportsKeysButNoText()
    {
        TEdit *edit = main_->Edit;
        edit->SetReadOnly(true);
        QString keys;
        edit->OnKeyPress = [&](TObject *, QChar &key) { keys += key; };
        main_->Show();
        edit->SetFocus();
        QCOMPARE(main_->Window()->focusWidget(), edit->Widget());
        Type(edit->Widget(), "ab");
        QCOMPARE(keys, QString("ab"));
        QCOMPARE(edit->Text(), QString());
    }

    void keyHandlerMayReplaceOrSwallow()
    {
        TEdit *edit = main_->Edit;
        edit->OnKeyPress = [](TObject *, QChar &key) {
            if (key == 'a')
                key = 'b';
            else if (key == 'x')
                key = QChar();
        };
        main_->Show();
        Type(edit->Widget(), "axc");
        QCOMPARE(edit->Text(), QString("bc"));
    }

    void keyPreviewSeesKeysFirst()
    {
        QStringList order;
        main_->SetKeyPreview(true);
        main_->OnKeyPress = [&](TObject *, QChar &key) {
            order << "form";
            if (key == QChar(Keys::Escape))
                key = QChar();
        };
        main_->Edit->OnKeyPress = [&](TObject *, QChar &) { order << "edit"; };
        main_->Show();
        QTest::keyClick(main_->Edit->Widget(), Qt::Key_Q);
        QTest::keyClick(main_->Edit->Widget(), Qt::Key_Escape);
        QCOMPARE(order, QStringList({"form", "edit", "form"}));
        // A key typed into the window itself reaches its handler once.
        order.clear();
        QTest::keyClick(main_->Window(), Qt::Key_Q);
        QCOMPARE(order, QStringList({"form"}));
        main_->SetKeyPreview(false);
        QTest::keyClick(main_->Window(), Qt::Key_Q);
        QCOMPARE(order, QStringList({"form", "form"}));
    }

    void modalResults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK button") << "ok" << int(mrOk);
        QTest::newRow("Cancel button") << "cancel" << int(mrCancel);
        QTest::newRow("Enter presses the default button") << "enter" << int(mrOk);
        QTest::newRow("Esc presses the cancel button") << "escape" << int(mrCancel);
        QTest::newRow("system-menu close is Cancel") << "close" << int(mrCancel);
    }
    void modalResults()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        app_->SetModalSeam([&](TForm *form) {
            auto *dialog = static_cast<TestForm *>(form);
            if (how == "ok")
                dialog->Ok->Click();
            else if (how == "cancel")
                QTest::mouseClick(dialog->Cancel->Widget(), Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Escape);
            else
                dialog->Window()->close();
        });
        main_->Show();
        QCOMPARE(second_->ShowModal(), result);
        QVERIFY(!second_->Window()->isVisible());
    }

    void disabledDefaultButtonIgnoresEnter()
    {
        app_->SetModalSeam([&](TForm *form) {
            auto *dialog = static_cast<TestForm *>(form);
            dialog->Ok->SetEnabled(false);
            QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Return);
            QCOMPARE(dialog->ModalResult(), int(mrNone));
            dialog->Cancel->Click();
        });
        main_->Show();
        QCOMPARE(second_->ShowModal(), int(mrCancel));
    }

    void visibleTellsWhetherTheWindowIsShown()
    {
        QVERIFY(!main_->Visible());
        QVERIFY(!second_->Visible());
        main_->Show();
        second_->Show();
        QVERIFY(main_->Visible() && second_->Visible());
        second_->Close();
        QVERIFY(!second_->Visible());
        QVERIFY(main_->Visible());
    }

    // A button that got the focus by a click shows the focus mark too, so the user sees which button
    // Enter and Space press.
    void focusMarkAfterMouseUse_data()
    {
        QTest::addColumn<bool>("bitmapButton");
        QTest::newRow("push button") << false;
        QTest::newRow("bitmap button") << true;
    }
    void focusMarkAfterMouseUse()
    {
        QFETCH(bool, bitmapButton);
        TButton *button = bitmapButton ? main_->Ok : new TButton(main_);
        if (!bitmapButton) {
            button->SetBounds(110, 70, 77, 25);
            button->SetCaption("Close");
        }
        main_->Show();
        QVERIFY(QTest::qWaitForWindowActive(main_->Window()));
        main_->Edit->SetFocus();
        const QImage unfocused = button->Widget()->grab().toImage();
        QTest::mouseClick(button->Widget(), Qt::LeftButton);
        QVERIFY(button->Focused());
        const QImage focused = button->Widget()->grab().toImage();
        QVERIFY2(focused != unfocused, "the focused button looks different");
        main_->Edit->SetFocus();
        QCOMPARE(button->Widget()->grab().toImage(), unfocused);
    }

    // The standard error box: one plain OK button, no picture of the style on it.
    void errorBoxOkHasNoPicture()
    {
        app_->SetBoxSeam(nullptr);
        bool plain = false;
        QString text;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            plain = box->buttons().size() == 1 && box->button(QMessageBox::Ok) &&
                    box->button(QMessageBox::Ok)->icon().isNull();
            box->button(QMessageBox::Ok)->click();
        });
        app_->ShowException("Cannot open file x.bmp");
        QCOMPARE(text, QString("Cannot open file x.bmp."));
        QVERIFY(plain);
    }

    // A box with buttons of its own: each gives its result, Esc and the box's close answer the last
    // one, which is the default, and a question that is gone closes the box as by that button.
    void boxWithButtonsOfItsOwn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("the first button") << "first" << int(mrAbort);
        QTest::newRow("Enter") << "enter" << int(mrIgnore);
        QTest::newRow("Esc") << "escape" << int(mrIgnore);
        QTest::newRow("the question is gone") << "outdated" << int(mrIgnore);
    }
    void boxWithButtonsOfItsOwn()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        app_->SetBoxSeam(nullptr);
        bool outdated = false;
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                captions << button->text();
            if (how == "first")
                box->buttons().value(0)->click();
            else if (how == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                outdated = true;
        });
        const int answer =
            app_->ShowBox(TBoxRequest{"Livrix",
                                      "Still running.",
                                      TMsgDlgType::mtConfirmation,
                                      {TBoxButton{"Stop", mrAbort}, TBoxButton{"Wait", mrIgnore}},
                                      [&outdated] { return outdated; }});
        QCOMPARE(answer, result);
        QCOMPARE(captions.size(), 2);
        QVERIFY(captions.contains("Stop") && captions.contains("Wait"));
    }

    void closeHidesSecondaryAndEndsWithMain()
    {
        main_->Show();
        second_->Show();
        second_->Window()->close();
        QVERIFY(!second_->Window()->isVisible());
        QVERIFY(!app_->Terminated());
        main_->Close();
        QVERIFY(app_->Terminated());
    }

    // A close handler that raises keeps the main window open, whoever closes it, and its error is
    // shown once; at the session's end the program ends all the same, the error on standard error
    // (no box may appear then).
    void closeHandlerMayRefuse_data()
    {
        QTest::addColumn<QString>("closer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("a button of the window") << QString("button") << false;
        QTest::newRow("the window manager") << QString("window manager") << false;
        QTest::newRow("the session's end") << QString("session") << true;
    }
    void closeHandlerMayRefuse()
    {
        QFETCH(QString, closer);
        QFETCH(bool, ends);
        main_->Show();
        second_->Show();
        QStringList seen;
        main_->OnClose = [&](TObject *sender) {
            seen << (sender == main_ && main_->Window()->isVisible() ? "main, shown" : "other");
            throw EInOutError("Cannot create file Livrix.INI");
        };
        main_->Ok->OnClick = [this](TObject *) { main_->Close(); };
        if (closer == "button")
            main_->Ok->Click();
        else if (closer == "window manager")
            main_->Window()->close();
        else {
            QTest::ignoreMessage(QtWarningMsg, "Cannot create file Livrix.INI");
            app_->EndSession();
        }
        QCOMPARE(seen, QStringList({"main, shown"}));
        QCOMPARE(boxes_.size(), ends ? 0 : 1);
        if (!ends)
            QCOMPARE(boxes_[0].text, QString("Cannot create file Livrix.INI."));
        QCOMPARE(app_->Terminated(), ends);
        QCOMPARE(main_->Window()->isVisible(), !ends);
        QCOMPARE(second_->Window()->isVisible(), !ends);
        // A handler that lets the close through ends the program.
        if (!ends) {
            main_->OnClose = [&](TObject *) { seen << "again"; };
            main_->Window()->close();
            QCOMPARE(seen.size(), 2);
            QVERIFY(app_->Terminated());
        }
    }

    // The session manager's request to save runs the main window's close handler and ends nothing:
    // it also comes for a checkpoint. What the handler raised goes back to the caller, unshown.
    void sessionSaveEndsNothing()
    {
        main_->Show();
        int closes = 0;
        bool refuse = false;
        main_->OnClose = [&](TObject *) {
            ++closes;
            if (refuse)
                throw EInOutError("Cannot create file Livrix.INI");
        };
        QCOMPARE(app_->SaveForSession(), QString());
        refuse = true;
        QCOMPARE(app_->SaveForSession(), QString("Cannot create file Livrix.INI"));
        QCOMPARE(closes, 2);
        QVERIFY(boxes_.isEmpty());
        QVERIFY(!app_->Terminated());
        QVERIFY(main_->Window()->isVisible());
        // The session manager's Quit ends the program, without a box.
        QTest::ignoreMessage(QtWarningMsg, "Cannot create file Livrix.INI");
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QCOMPARE(closes, 3);
        QVERIFY(boxes_.isEmpty());
        QVERIFY(app_->Terminated());
    }

    void activationRule()
    {
        QStringList activations;
        main_->OnActivate = [&](TObject *) { activations << "main"; };
        second_->OnActivate = [&](TObject *) { activations << "second"; };
        main_->Show();
        QCOMPARE(activations, QStringList({"main"}));
        // The program getting the focus back from another program: the active window did not change.
        app_->FormActivated(main_);
        QCOMPARE(activations.size(), 1);
        // Back from a modal dialog: no activation of the window that showed it.
        app_->SetModalSeam([](TForm *form) { form->SetModalResult(mrOk); });
        second_->ShowModal();
        QCOMPARE(activations, QStringList({"main", "second"}));
        app_->FormActivated(main_);
        QCOMPARE(activations.size(), 2);
        // From a non-modal window back to the main window: activation, also by closing that window.
        second_->Show();
        app_->FormActivated(main_);
        QCOMPARE(activations, QStringList({"main", "second", "second", "main"}));
        app_->FormActivated(second_);
        second_->Close();
        QCOMPARE(activations, QStringList({"main", "second", "second", "main", "second", "main"}));
    }

    void dispatchShowsTheErrorBoxAndGoesOn()
    {
        QStringList steps;
        main_->Ok->OnClick = [&](TObject *) {
            steps << "before";
            throw EInOutError("Cannot open file x.bmp");
        };
        main_->Ok->Click();
        main_->Ok->Click();
        QCOMPARE(steps.size(), 2);
        QCOMPARE(boxes_.size(), 2);
        QCOMPARE(boxes_[0].caption, QString("Livrix"));
        QCOMPARE(boxes_[0].text, QString("Cannot open file x.bmp."));
        QCOMPARE(boxes_[0].type, TMsgDlgType::mtError);
    }

    void nestedEventsReportTheirOwnErrors()
    {
        // An error in a change event raised by a handler is shown there; the handler goes on.
        main_->Other->OnChange = [](TObject *) { throw EIntOverflow(); };
        bool finished = false;
        main_->Ok->OnClick = [&](TObject *) {
            main_->Other->SetText("changed");
            finished = true;
        };
        main_->Ok->Click();
        QVERIFY(finished);
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].text, QString("Integer overflow."));
    }

    void noEventsWhileBuildingOrDestroying()
    {
        TestForm *third = nullptr;
        app_->CreateForm(third);
        int changes = 0;
        third->Edit->OnChange = [&](TObject *) { ++changes; };
        app_->DestroyForms();
        QCOMPARE(changes, 0);
    }

    void warningBox()
    {
        MessageDlg("Too long", TMsgDlgType::mtWarning);
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].caption, QString("Warning"));
        QCOMPARE(boxes_[0].type, TMsgDlgType::mtWarning);
    }

    void clientSizeAndTabOrder()
    {
        main_->SetClientSize(321, 123);
        main_->Show();
        QCOMPARE(main_->ClientWidth(), 321);
        QCOMPARE(main_->ClientHeight(), 123);
        // The tab chain follows the described order: Edit (0), Ok (1), Other (2), Cancel (3).
        QCOMPARE(main_->Edit->Widget()->nextInFocusChain(), main_->Ok->Widget());
        QCOMPARE(main_->Ok->Widget()->nextInFocusChain(), main_->Other->Widget());
    }

    void checkedSixteenBitArithmetic()
    {
        QCOMPARE(Int16::Add(32727, 40), int16_t(32767));
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, Int16::Add(32728, 40));
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, Int16::Mul(16384, 2));
        QCOMPARE(ShortString(QString(300, 'x')).size(), 255);
        // A character made of two code units that would straddle the cut is left out whole.
        const QString straddling = QString(254, 'x') + QString::fromUcs4(U"\U0001F3CE") + "tail";
        QCOMPARE(ShortString(straddling), QString(254, 'x'));
    }

    // A held file's name is deleted only while it still is that file: after the file was renamed away
    // or deleted and another put under the name, the other stays. A link is held as itself.
    void heldFileDeletesOnlyItself_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("renamed away, another under the name") << "rename" << false;
        QTest::newRow("deleted, another under the name") << "delete" << false;
        QTest::newRow("deleted") << "gone" << false;
        QTest::newRow("a link to another file") << "link" << true;
    }
    void heldFileDeletesOnlyItself()
    {
        QFETCH(QString, change);
        QFETCH(bool, deleted);
        const QTemporaryDir dir;
        const QString path = dir.filePath("held.bmp");
        const QString other = dir.filePath("other.bmp");
        const auto write = [](const QString &name, const QByteArray &bytes) {
            QFile file(name);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(other, "other"));
        if (change == "link")
            QVERIFY(QFile::link(other, path));
        else
            QVERIFY(write(path, "held"));
        const THeldFile held(path);
        QVERIFY(held.IsHeld());
        QCOMPARE(held.Identity(), FileIdentity(path));
        if (change == "rename")
            QVERIFY(QFile::rename(path, dir.filePath("away.bmp")));
        if (change == "delete" || change == "gone")
            QVERIFY(QFile::remove(path));
        if (change == "rename" || change == "delete")
            QVERIFY(write(path, "another"));
        // While it is held, no file can take the held one's identity, deleted or not.
        QVERIFY(held.Identity());
        QCOMPARE(held.IsAt(path), deleted);
        QCOMPARE(held.DeleteIfAt(path), deleted);
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !deleted && change != "gone");
        QVERIFY(QFile::exists(other));
        QVERIFY(!THeldFile(dir.filePath("missing.bmp")).IsHeld());
    }

    void stretchedPictureDrawsWholePixelBlocks()
    {
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        picture.setPixel(1, 0, qRgb(0, 255, 0));
        picture.setPixel(0, 1, qRgb(0, 0, 255));
        picture.setPixel(1, 1, qRgb(255, 255, 255));
        auto *image = new TImage(main_);
        image->SetBounds(0, 0, 6, 6);
        image->SetStretch(true);
        image->AssignPicture(TPicture(picture));
        const QImage shown = image->Widget()->grab().toImage();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(QColor(shown.pixel(x, y)), QColor(picture.pixel(x / 3, y / 3)));
    }
};

QTEST_MAIN(LayerTest)
#include "tst_layer.moc"
