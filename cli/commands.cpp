#include "cli/commands.h"

namespace penlore::cli {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"reformat", "reformat < DOC.json",
       "Read a stored document on standard input and write its stored form on standard output.",
       nullptr, runReformat},
      {"convert", "convert IN OUT [--title-page FILE.json]",
       "Convert between .fountain, .fdx and .json (stored document); .pdf as output only.",
       "    The title page comes from FILE.json (its seven fields) or from the Fountain file's own.\n"
       "    Nothing is written when the conversion fails.",
       runConvert},
      {"export-fountain", "export-fountain DOC [--title-page FILE.json]",
       "Write the Fountain text of a stored document on standard output.", nullptr, runExportFountain},
      {"export-fdx", "export-fdx DOC [--title-page FILE.json]",
       "Write the Final Draft (FDX) text of a stored document on standard output.", nullptr, runExportFdx},
      {"export-pdf", "export-pdf DOC OUT.pdf [--title-page FILE.json]",
       "Write the screenplay PDF of a stored document.", nullptr, runExportPdf},
      {"import-fdx", "import-fdx FILE", "Read a Final Draft (FDX) file; the stored document on standard output.",
       nullptr, runImportFdx},
      {"import-fountain", "import-fountain FILE",
       "Read screenplay text (Fountain); the stored document on standard output.", nullptr,
       runImportFountain},
      {"entities", "entities FILE [--script-id ID]",
       "Scenes, outlines, characters, locations and props of a Fountain file or stored document, as JSON.",
       "    Identifiers are those of script ID (default \"script\").", runEntities},
      {"stats", "stats DOC [--script-id ID]", "Script statistics of a stored document, as JSON.",
       "    Scenes, characters and locations are extracted from the document for script ID.", runStats},
      {"edit", "edit DOC [--characters NAME,NAME...] < OPS",
       "Apply editor operations (JSON lines) to a stored document; print its stored form and caret.",
       "    One operation per line, as the front end sends them, with selections given as caret paths:\n"
       "      {\"op\":\"setSelection\",\"anchorPath\":[2,0],\"anchorOffset\":4,\"focusPath\":[2,0],\"focusOffset\":4}\n"
       "      {\"op\":\"insertText\",\"text\":\"x\"}   {\"op\":\"key\",\"key\":\"Enter\"}   {\"op\":\"key\",\"key\":\"Tab\",\"shift\":true}\n"
       "      {\"op\":\"action\",\"name\":\"formatCharacter\"}   {\"op\":\"undo\"}   {\"op\":\"advance\",\"ms\":1500}\n"
       "    Operations: insertText, insertParagraph, insertLineBreak, deleteBackward, deleteForward,\n"
       "    deleteWordBackward, deleteWordForward, key (Enter, Tab, Backspace, Delete, ArrowUp, ArrowDown,\n"
       "    ArrowLeft, ArrowRight, Escape, or a letter with ctrl; shift/ctrl/alt/meta flags), setSelection,\n"
       "    selectNode {key}, selectAll, undo, redo, paste {text|private|html}, copy, cut, action {name},\n"
       "    setScriptType {type}, toggleFormat {format}, completion {command: select|highlight|close, index},\n"
       "    and advance {ms} to move the editor's clock (typing within 1000 ms is one undo step).\n"
       "    Output: the stored document on the first line, the caret record (or null) on the second.\n"
       "    --characters gives the known character names for completion.",
       runEdit},
      {"db-info", "db-info [DIR]",
       "Schema versions and document counts of the local database, and its sync queue, as JSON.",
       "    DIR holds the database file (default: the user's data directory). The database is\n"
       "    created when missing and migrated when older, as the application would.",
       runDbInfo},
      {"page-starts", "page-starts DOC", "The page view's page starts of a stored document, as JSON.",
       nullptr, runPageStarts},
      {"sync", "sync [DIR]",
       "Full sync for the signed-in user: push the local sync queue, then pull; counts as JSON.",
       "    DIR holds the database file (default: the user's data directory). The session is the\n"
       "    one stored by sign-in; the backend comes from PENLORE_BACKEND_URL and\n"
       "    PENLORE_BACKEND_KEY. Output: {synced, failed, conflicts, pulled: {inserted, updated,\n"
       "    errors, keptLocal}}. Fails when no user is signed in or the pull fails.",
       runSync},
      {"account", "account register|login|logout|status|sync [--email E] [--name N]",
       "Sign in, register or sign out this machine's user; print the user and sync figures as JSON.",
       "    The password is read from standard input (register: a second line confirms it).\n"
       "    register and login link the local data to the account and run a full sync; sync runs\n"
       "    one for the signed-in user; logout keeps every local record. The machine is chosen by\n"
       "    XDG_DATA_HOME and XDG_CONFIG_HOME, the backend by PENLORE_BACKEND_URL/PENLORE_BACKEND_KEY.",
       runAccount},
      {"antispam-solve", "antispam-solve < CHALLENGE.json",
       "Solve a feedback anti-spam challenge read on standard input; print the token.",
       "    The challenge is the anti-spam service's answer ({payload: {algo, nonce, modulus,\n"
       "    squarings}}); the token is what the feedback form sends as _botpoison.",
       runAntiSpamSolve},
  };
  return table;
}

}  // namespace penlore::cli
