#include "Startup.h"

#include "Forms.h"
#include "Main.h"
#include "Resources.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QApplication>
#include <QIcon>

void CreateLivrixWindows()
{
    InitLivrixResources();
    Application->SetTitle(QStringLiteral("Livrix"));
    Application->CreateForm(FileCtrls);
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->CreateForm(AboutBox1);
    Application->CreateForm(BtnRightDlg);
    Application->CreateForm(AboutBox2);
    Application->CreateForm(BtnRightDlg1);
}

void StartLivrix()
{
    QApplication::setApplicationName(QStringLiteral("livrix"));
    QApplication::setDesktopFileName(QStringLiteral("livrix"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    CreateLivrixWindows();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/livrix.png")));
}
