// Message boxes. Their caption is the application name, which the start-up
// sets to the program title; tests install a hook that answers instead of
// showing a box.
#pragma once

#include "WinMessage.h"

#include <QString>

#include <functional>

class QWidget;

// Buttons (low four bits) and icon (next four bits) of a box.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_RETRYCANCEL = 0x05;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// The default button (next four bits): the first unless one of these.
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// The caption of every message box shown without one of its own.
void AfxSetAppName(const QString &name);
QString AfxGetAppName();

// Shows a modal box and returns the button pressed (IDOK, IDCANCEL, IDYES, ...
// of DialogControls.h); closing the box counts as its cancel or no button.
// Must be called on the user-interface thread.
int AfxMessageBox(const QString &text, UINT type = MB_OK, QWidget *parent = nullptr);
int MessageBox(QWidget *parent, const QString &text, const QString &caption, UINT type = MB_OK);

// When set, boxes are not shown: the hook gets text, caption and type and
// returns the answer. An empty function shows boxes again.
using MessageBoxHook = std::function<int(const QString &text, const QString &caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
