// A script client in JScript, written from the documentation alone: it creates the loader by
// its ProgID, walks its collection with an Enumerator, and prints what the loader refuses. The
// test reads the lines (Wine's script host prints no script errors, hence the progress lines).
//
//   cscript //nologo client.js

function say(text) {
  WScript.Echo(text);
}

// "80070057 text" for a refusal the server raised.
function refusal(error) {
  return (error.number >>> 0).toString(16).toUpperCase() + " " + error.description;
}

say("start");
var loader = new ActiveXObject("ZETLoader.Application");
var records = loader.AppConfColl;
var names = ["Archiv", "Bemassung"];
for (var i = 0; i < names.length; i++) {
  var record = new ActiveXObject("ZETLoader.AppConfig");
  record.AppName = names[i];
  records.Add(record);
}

var walked = "";
for (var items = new Enumerator(records); !items.atEnd(); items.moveNext()) {
  walked += items.item().AppName + ";";
}
say("Enumerator: " + records.Count + " " + walked);

try {
  records.Add(loader);
  say("Add(loader): accepted");
} catch (error) {
  say("Add(loader): " + refusal(error));
}
try {
  loader.AppConfColl = records.Item(1);
  say("AppConfColl = record: accepted");
} catch (error) {
  say("AppConfColl = record: " + refusal(error));
}
say("Count " + records.Count);
say("done");
