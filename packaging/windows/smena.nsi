; The Windows installer of Smena: the client with the Qt it needs, the
; database scripts, a Start menu entry, an uninstaller, and the workstation's
; setting file %ProgramData%\Smena\smena.conf. Built by scripts/windows:
;   makensis -DVERSION=… -DSTAGE=<files> -DOUTFILE=<setup.exe> smena.nsi
; Silent install: setup.exe /S /SERVER=srv-db [/DATABASE=kedr_erp] [/USER=ceh1 /PASSWORD=…] [/D=folder]
Unicode true
Target amd64-unicode
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "x64.nsh"

Name "Смена ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Smena"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Smena"

Var Server
Var Database
Var User
Var Password
Var ServerField
Var DatabaseField
Var UserField
Var PasswordField
Var Settings

!insertmacro MUI_PAGE_DIRECTORY
Page custom ServerPage ServerPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The value of an option "/NAME=value" on the command line, up to the next
; blank: GetOptions would end it at the next "/", and a server may be a path.
; Push the option's name ("/SERVER="), call, Pop the value ("" when absent).
Function OptionValue
  Exch $R1
  Push $R0
  Push $R2
  Push $R3
  Push $R4
  ${GetParameters} $R0
  StrLen $R2 $R1
  StrCpy $R3 0
  StrCpy $R4 ""
  find:
    StrCpy $R4 $R0 $R2 $R3
    StrCmp $R4 "" absent
    StrCmp $R4 $R1 found
    IntOp $R3 $R3 + 1
    Goto find
  found:
    IntOp $R3 $R3 + $R2
    StrCpy $R1 ""
  take:
    StrCpy $R4 $R0 1 $R3
    StrCmp $R4 "" done
    StrCmp $R4 " " done
    StrCpy $R1 "$R1$R4"
    IntOp $R3 $R3 + 1
    Goto take
  absent:
    StrCpy $R1 ""
  done:
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Exch $R1
FunctionEnd

Function .onInit
  SetRegView 64
  ; For every user of the machine: $APPDATA is %ProgramData%.
  SetShellVarContext all
  StrCpy $Settings "$APPDATA\Smena\smena.conf"
  Push "/SERVER="
  Call OptionValue
  Pop $Server
  Push "/DATABASE="
  Call OptionValue
  Pop $Database
  ${If} $Database == ""
    StrCpy $Database "kedr_erp"
  ${EndIf}
  Push "/USER="
  Call OptionValue
  Pop $User
  Push "/PASSWORD="
  Call OptionValue
  Pop $Password
  ; The program reaches PostgreSQL through its ODBC driver, which PostgreSQL's
  ; site distributes; the installer does not carry it.
  ReadRegStr $1 HKLM "SOFTWARE\ODBC\ODBCINST.INI\PostgreSQL Unicode(x64)" "Driver"
  ${If} $1 == ""
    ReadRegStr $1 HKLM "SOFTWARE\ODBC\ODBCINST.INI\PostgreSQL Unicode" "Driver"
  ${EndIf}
  ${If} $1 == ""
    MessageBox MB_ICONSTOP|MB_OK "На этом компьютере нет драйвера ODBC «PostgreSQL Unicode», через который Смена работает с базой данных.$\r$\n$\r$\nУстановите 64-разрядный psqlODBC (файл psqlodbc_x64.msi с сайта PostgreSQL, раздел «ODBC driver») и запустите установку Смены снова." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
FunctionEnd

; The plant's server and database, for the setting file; kept as they are
; when left empty and the file exists.
Function ServerPage
  !insertmacro MUI_HEADER_TEXT "Сервер базы данных" "Где работает PostgreSQL с базой завода"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Имя или адрес сервера PostgreSQL (например, srv-db). Если оставить пустым, останется то, что уже записано в $Settings."
  Pop $0
  ${NSD_CreateText} 0 28u 100% 12u "$Server"
  Pop $ServerField
  ${NSD_CreateLabel} 0 48u 100% 12u "База данных:"
  Pop $0
  ${NSD_CreateText} 0 62u 100% 12u "$Database"
  Pop $DatabaseField
  ${NSD_CreateLabel} 0 80u 100% 20u "Учётная запись рабочего места и её пароль (их печатает администратору сценарий station.sql). Пустые — вход под sys, где на сервере нет защиты Смены."
  Pop $0
  ${NSD_CreateLabel} 0 104u 48% 10u "Учётная запись:"
  Pop $0
  ${NSD_CreateLabel} 52% 104u 48% 10u "Пароль:"
  Pop $0
  ${NSD_CreateText} 0 115u 48% 12u "$User"
  Pop $UserField
  ${NSD_CreatePassword} 52% 115u 48% 12u "$Password"
  Pop $PasswordField
  nsDialogs::Show
FunctionEnd

Function ServerPageLeave
  ${NSD_GetText} $ServerField $Server
  ${NSD_GetText} $DatabaseField $Database
  ${NSD_GetText} $UserField $User
  ${NSD_GetText} $PasswordField $Password
  ${If} $Database == ""
    StrCpy $Database "kedr_erp"
  ${EndIf}
  ; An account goes with its password, as the program requires.
  ${If} $User != ""
  ${AndIf} $Password == ""
    MessageBox MB_ICONEXCLAMATION|MB_OK "Впишите пароль учётной записи $User (его печатает сценарий station.sql) или оставьте оба поля пустыми."
    Abort
  ${EndIf}
FunctionEnd

Section "Смена"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The workstation's setting file: written anew when a server is given,
  ; made with the server line to fill in when there is none yet.
  CreateDirectory "$APPDATA\Smena"
  ${If} $Server != ""
  ${OrIfNot} ${FileExists} "$Settings"
    CopyFiles /SILENT "$INSTDIR\smena.conf" "$Settings"
    FileOpen $0 "$Settings" a
    FileSeek $0 0 END
    FileWrite $0 "database = $Database$\r$\n"
    ${If} $Server != ""
      FileWrite $0 "server = $Server$\r$\n"
    ${Else}
      FileWrite $0 "#server = srv-db$\r$\n"
    ${EndIf}
    FileWrite $0 "#port = 5432$\r$\n"
    ${If} $User != ""
      FileWrite $0 "user = $User$\r$\n"
      FileWrite $0 "password = $\"$Password$\"$\r$\n"
    ${EndIf}
    FileClose $0
  ${EndIf}

  CreateShortCut "$SMPROGRAMS\Смена.lnk" "$INSTDIR\smena.exe" "" "$INSTDIR\smena.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Смена"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Смена"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; The setting file stays: it names the plant's server for the next install.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Смена.lnk"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\printsupport"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\db"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\smena.exe"
  Delete "$INSTDIR\smena.com"
  Delete "$INSTDIR\smena.conf"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
