' A host's start-up code written in VBScript: it creates ZETLoader.Application by its ProgID
' and calls InitLoader with a host object model of script classes, as the host's own script
' clients do (every variable passed as VT_BYREF|VT_VARIANT). Each host call and each result is
' printed; the test reads the lines. Wine's script host prints no script errors, hence the
' progress lines.
'
'   cscript //nologo client.vbs ROOT

Option Explicit

Dim root : root = WScript.Arguments(0)

Sub Say(text)
  WScript.Echo text
End Sub

Class Utility
  Public Sub prompt(text)
    Say "host: prompt " & Replace(Replace(text, vbCr, "<CR>"), vbLf, "<LF>")
  End Sub
End Class

Class Files
  Private path_
  Private Sub Class_Initialize
    path_ = "C:\Acad\Support"
  End Sub
  Public Property Get SupportPath
    SupportPath = path_
  End Property
  Public Property Let SupportPath(value)
    path_ = value
    Say "host: SupportPath = " & value
  End Property
End Class

' The host's active profile: names of the script's own, so that the choices other tests store
' for the sample's profiles (running at the same time, in the same registry) cannot change what
' the script sees; the part that stores choices uses one more.
Dim active_profile : active_profile = "Skript-Vorgabe"

Class Profiles
  Public Property Get ActiveProfile
    ActiveProfile = active_profile
  End Property
  Public Sub GetAllProfileNames(names)
    names = Array("<<Unnamed Profile>>", active_profile)
  End Sub
End Class

Class Preferences
  Private files_
  Private profiles_
  Private Sub Class_Initialize
    Set files_ = New Files
    Set profiles_ = New Profiles
  End Sub
  Public Property Get Files
    Set Files = files_
  End Property
  Public Property Get Profiles
    Set Profiles = profiles_
  End Property
End Class

Class Element
  Public MenuFileName
  Public filename
  Public name
End Class

' A collection as script code can offer one: Count and Item (from 0), no enumerator.
Class Elements
  Private items_
  Private Sub Class_Initialize
    Set items_ = CreateObject("Scripting.Dictionary")
  End Sub
  Public Sub Append(item)
    items_.Add items_.Count, item
  End Sub
  Public Property Get Count
    Count = items_.Count
  End Property
  Public Function Item(index)
    Set Item = items_.Item(index)
  End Function
  Public Sub Load(path)
    Say "host: MenuGroups.Load " & path
    Dim group : Set group = New Element
    group.MenuFileName = path
    group.name = "LOADED"
    Append group
  End Sub
End Class

' The loader a SendCommand calls back into (as a host's own code may), and the error number a
' SendCommand raises; both off unless set.
Dim reentered_loader : Set reentered_loader = Nothing
Dim send_command_error : send_command_error = 0

Class ActiveDocument
  Public Sub SendCommand(text)
    Say "host: SendCommand " & Replace(text, vbCr, "<CR>")
    If send_command_error <> 0 Then Err.Raise send_command_error
    If Not reentered_loader Is Nothing Then
      Dim again : Set again = reentered_loader
      Set reentered_loader = Nothing
      On Error Resume Next
      Dim inner_message, inner_result
      inner_result = again.InitLoader(document, inner_message)
      Say "reentered InitLoader: " & inner_result & " [" & inner_message & "]"
      Set again.AppConfColl = Nothing
      Say "reentered AppConfColl = Nothing: " & Hex(Err.Number) & " " & Err.Description
      Err.Clear
      again.AppConfColl.Remove 1
      Say "reentered Remove: " & Hex(Err.Number) & " " & Err.Description
      Err.Clear
      On Error GoTo 0
    End If
  End Sub
End Class

Class Vbe
  Private projects_
  Private Sub Class_Initialize
    Set projects_ = New Elements
  End Sub
  Public Property Get VBProjects
    Set VBProjects = projects_
  End Property
End Class

Class AcadApplication
  Private preferences_
  Private groups_
  Private document_
  Private vbe_
  Private Sub Class_Initialize
    Set preferences_ = New Preferences
    Set groups_ = New Elements
    Set document_ = New ActiveDocument
    Set vbe_ = New Vbe
  End Sub
  Public Property Get Version
    Version = "16.2s (LMS Tech)"
  End Property
  Public Property Get Preferences
    Set Preferences = preferences_
  End Property
  Public Property Get MenuGroups
    Set MenuGroups = groups_
  End Property
  Public Property Get ActiveDocument
    Set ActiveDocument = document_
  End Property
  Public Property Get vbe
    Set vbe = vbe_
  End Property
  Public Sub LoadDVB(path)
    Say "host: LoadDVB " & path
  End Sub
  Public Sub UnloadDVB(path)
    Say "host: UnloadDVB " & path
  End Sub
End Class

Class AcadDocument
  Private application_
  Private utility_
  Private Sub Class_Initialize
    Set application_ = New AcadApplication
    Set utility_ = New Utility
  End Sub
  Public Property Get Application
    Set Application = application_
  End Property
  Public Property Get utility
    Set utility = utility_
  End Property
  Public Sub SetVariable(name, value)
    Say "host: SetVariable " & name & " " & value & " " & TypeName(value)
  End Sub
End Class

Dim document : Set document = New AcadDocument
Dim loader, message, result

Say "start"
Set loader = CreateObject("ZETLoader.Application")
message = "left over"
result = loader.InitLoader(document, message, False)
Say "InitLoader ShowForm False: " & result & " [" & message & "] root " & loader.ZETRootPath

Set loader = CreateObject("ZETLoader.Application")
message = "left over"
result = loader.InitLoader(document, message)
Say "InitLoader ShowForm omitted: " & result & " [" & message & "]"

' The host calls back into the loader from the first SendCommand.
Set loader = CreateObject("ZETLoader.Application")
Set reentered_loader = loader
result = loader.InitLoader(document, message)
Say "InitLoader reentered: " & result & " [" & message & "]"

' A host member that raises a script error ends the start-up with the engine's text.
Set loader = CreateObject("ZETLoader.Application")
send_command_error = 5
result = loader.InitLoader(document, message)
send_command_error = 0
Say "InitLoader failing SendCommand: " & result & " [" & message & "]"

'' A client holding the collection sees the activation the start-up acted on as AutoLoad: a
' choice stored as off reads "0", an application without a check box keeps its configured text.
Dim shell : Set shell = CreateObject("WScript.Shell")
Dim settings : settings = "HKCU\Software\VB and VBA Program Settings\ZETLOADER\1\"
active_profile = "AutoLoadShown"
shell.RegWrite settings & "Profile(AutoLoadShown)_App(BEMASSUNG)", "0", "REG_SZ"
Set loader = CreateObject("ZETLoader.Application")
Dim held : Set held = loader.AppConfColl
result = loader.InitLoader(document, message)
Dim held_record, autoloads
For Each held_record In held
  autoloads = autoloads & held_record.AppName & "=" & held_record.AutoLoad & ";"
Next
Say "AutoLoad held: " & result & " " & autoloads
On Error Resume Next
shell.RegDelete settings & "Profile(AutoLoadShown)_App(BEMASSUNG)"
shell.RegDelete settings & "Profile(AutoLoadShown)_App(ZETLOADER)"
On Error GoTo 0
active_profile = "Skript-Vorgabe"

Set loader = CreateObject("ZETLoader.Application")
Dim nothing_document : Set nothing_document = Nothing
result = loader.InitLoader(nothing_document, message, "0")
Say "InitLoader Nothing: " & result & " [" & message & "]"

' A record created on its own, set and read back.
Dim record : Set record = CreateObject("ZETLoader.AppConfig")
record.AppName = "Fl" & Chr(228) & "chen"
record.AppID = 12
record.FormIndex = 3
record.LispLoad = "a.lsp;b.lsp"
Say "AppConfig: " & (record.AppName = "Fl" & Chr(228) & "chen") & " " & Len(record.AppName) & " " & record.AppID & " " & record.FormIndex & " " & _
    record.LispLoad & " [" & record.AutoLoad & "]"

' The loader's collection, walked with For Each.
Set loader = CreateObject("ZETLoader.Application")
Dim records : Set records = loader.AppConfColl
Dim second : Set second = CreateObject("ZETLoader.AppConfig")
second.AppName = "Zweite"
records.Add record
records.Add second
Dim each_record, names
For Each each_record In records
  names = names & each_record.AppName & ";"
Next
Say "AppConfColl: " & records.Count & " " & names & " Item(2) " & records.Item(2).AppName

On Error Resume Next
Set loader.AppConfColl = record
Say "AppConfColl set to a record: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
records.Item(7).AppName = "x"
Say "Item(7): " & Hex(Err.Number) & " " & Err.Description
On Error GoTo 0
Say "done"
