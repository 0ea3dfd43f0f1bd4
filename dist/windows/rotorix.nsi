; The Windows installer (makensis from Debian's nsis, run by scripts/windows/package.sh): the game under
; Program Files, a Start-menu entry, an uninstaller in Add/Remove Programs, and /S for a silent install.
; The player's scores, settings and replays live in %APPDATA%\Rotorix, made by the game on its first start;
; the uninstaller leaves them there.
; A 64-bit installer, as the game is: it also runs where Windows (or Wine) has no 32-bit layer.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

Name "Rotorix ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Rotorix"
InstallDirRegKey HKLM "Software\Rotorix" "InstallDir"
RequestExecutionLevel admin
BrandingText "Rotorix ${VERSION}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rotorix"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Rotorix needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Section "Rotorix"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  ; The game finds the uninstaller beside it and so knows it is installed: it keeps the player's files in
  ; %APPDATA%\Rotorix, not here.
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Rotorix" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Rotorix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Rotorix developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rotorix.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Rotorix"
  CreateShortcut "$SMPROGRAMS\Rotorix\Rotorix.lnk" "$INSTDIR\rotorix.exe" "" "$INSTDIR\rotorix.exe" 0
  CreateShortcut "$SMPROGRAMS\Rotorix\Uninstall Rotorix.lnk" "$INSTDIR\Uninstall.exe"
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Only what the installer put there goes; %APPDATA%\Rotorix (scores, settings, replays) stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Rotorix\Rotorix.lnk"
  Delete "$SMPROGRAMS\Rotorix\Uninstall Rotorix.lnk"
  RMDir "$SMPROGRAMS\Rotorix"
  RMDir /r "$INSTDIR\maps"
  RMDir /r "$INSTDIR\music"
  RMDir /r "$INSTDIR\videos"
  RMDir /r "$INSTDIR\fonts"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\rotorix.exe"
  Delete "$INSTDIR\cursor.ani"
  Delete "$INSTDIR\score.dat"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Rotorix"
SectionEnd
