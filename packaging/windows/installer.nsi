; The Windows installer of the client: a per-user install, with no administrator rights, of the
; program, the WebView2 loader and the loader's licence, a Start-menu shortcut and an entry in the
; list of installed programs. Its uninstaller removes exactly those and keeps the learner's data.
;
; packaging/windows/installer.cmake runs makensis on it with every input as a define:
;   VERSION         the release, three numbers (1.0.0)
;   PROGRAM         sorvik.exe
;   LOADER          the 64-bit WebView2Loader.dll
;   LOADER_LICENSE  the WebView2 SDK's licence, which goes with the loader
;   ICON            the installer's and the uninstaller's icon
;   OUTFILE         the installer to write

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro _sorvik_require NAME
    !ifndef ${NAME}
        !error "${NAME} is not defined: run makensis with /D${NAME}=..."
    !endif
!macroend
!insertmacro _sorvik_require VERSION
!insertmacro _sorvik_require PROGRAM
!insertmacro _sorvik_require LOADER
!insertmacro _sorvik_require LOADER_LICENSE
!insertmacro _sorvik_require ICON
!insertmacro _sorvik_require OUTFILE
!searchparse /noerrors "${VERSION}" "" _sorvik_major "." _sorvik_minor "." _sorvik_patch
!ifndef _sorvik_patch
    !error "VERSION must be three numbers such as 1.0.0, not '${VERSION}'"
!endif

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "Sorvik"
!define PUBLISHER "Sorvik Team"
!define DESCRIPTION "Sorvik - Secure Learning Platform"
; The application id names the entry in the list of installed programs: no other product's entry
; can take its place.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.sorvik.secure"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; Microsoft's page with the WebView2 Runtime's installers.
!define WEBVIEW2_DOWNLOAD_URL "https://developer.microsoft.com/microsoft-edge/webview2/"
; The WebView2 Runtime's client key of Edge Update, as Microsoft documents the check.
!define WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; Per user: the program lives in the learner's own profile and nothing asks for elevation.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A new release goes where the learner put the last one.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION}, the desktop app of the \
Sorvik learning platform, for your Windows account. It needs no administrator rights.$\r$\n$\r$\n\
If ${PRODUCT} is open, close it before you continue.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\sorvik.exe"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. Your \
device identity and your recorded learning time stay on this computer, in $APPDATA\sorvik, \
ready for when you install ${PRODUCT} again."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "Comments" "${DESCRIPTION}"

Var WebView2Version

; The per-user folders and the 64-bit registry (a 64-bit installer's own view, said outright: the
; uninstall entry and the runtime check name their keys for it).
Function .onInit
    SetShellVarContext current
    SetRegView 64
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "/oname=sorvik.exe" "${PROGRAM}"
    File "/oname=WebView2Loader.dll" "${LOADER}"
    File "/oname=WebView2Loader-LICENSE.txt" "${LOADER_LICENSE}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "${SHORTCUT}" "$INSTDIR\sorvik.exe" "" "$INSTDIR\sorvik.exe" 0 \
        SW_SHOWNORMAL "" "${DESCRIPTION}"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sorvik.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KB, as the list of installed programs reads it: the files this section installs.
    SectionGetSize ${SecProgram} $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

    Call FindWebView2Runtime
    ${If} $WebView2Version != ""
        DetailPrint "Microsoft Edge WebView2 Runtime $WebView2Version found"
    ${Else}
        DetailPrint "Microsoft Edge WebView2 Runtime not found"
        ; The program says so again at start; installing goes on either way.
        MessageBox MB_YESNO|MB_ICONEXCLAMATION "${PRODUCT} is installed, but it needs the \
Microsoft Edge WebView2 Runtime, which is not on this computer. ${PRODUCT} cannot open until \
it is installed.$\r$\n$\r$\nGet the WebView2 Runtime (the Evergreen Bootstrapper) from \
Microsoft:$\r$\n${WEBVIEW2_DOWNLOAD_URL}$\r$\n$\r$\nOpen that page now?" /SD IDNO IDNO webview2_told
        ExecShell "open" "${WEBVIEW2_DOWNLOAD_URL}"
        webview2_told:
    ${EndIf}
SectionEnd

; Sets WebView2Version to the installed runtime's version, or to "" when there is none. Microsoft
; documents the check: the "pv" value of the runtime's client key, per machine (the 32-bit
; registry's key on 64-bit Windows) or per user; no value, an empty one or 0.0.0.0 means that no
; runtime is installed there.
Function FindWebView2Runtime
    ReadRegStr $WebView2Version HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT_KEY}" "pv"
    ${If} $WebView2Version == ""
    ${OrIf} $WebView2Version == "0.0.0.0"
        ReadRegStr $WebView2Version HKCU "Software\${WEBVIEW2_CLIENT_KEY}" "pv"
    ${EndIf}
    ${If} $WebView2Version == "0.0.0.0"
        StrCpy $WebView2Version ""
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
    SetRegView 64
FunctionEnd

; What the install put in place and nothing more: the learner's data in $APPDATA\sorvik (device
; identity, learning time), the web view's in $LOCALAPPDATA\sorvik and the program's log in
; $LOCALAPPDATA\sorvik\logs stay.
Section "Uninstall"
    ; A running program keeps its file: stop before anything is gone rather than leave half an
    ; install without its entry.
    ClearErrors
    Delete "$INSTDIR\sorvik.exe"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is still open, so it cannot be removed. Close \
${PRODUCT} and run the uninstaller again." /SD IDOK
        Abort "${PRODUCT} is still open"
    ${EndIf}
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: the learner may have chosen a folder that holds other files.
    RMDir "$INSTDIR"
SectionEnd
