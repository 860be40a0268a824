// The manual page, pelmora(1), in roff: its sections around OPTIONS as written here, and that
// section made from the table of options, an option's forms in bold and its value in italics.
#include "manual_page.h"

#include "options.h"

// Joins fixed roff text with paragraphs made from the table of options. ManualPage puts PAGE_HEAD
// and OPTIONS_HEAD first, adds a paragraph for each row of COMMAND_OPTIONS that has a summary, and
// closes with PAGE_TAIL. OptionHeading makes the line that heads such a paragraph, and RoffWord
// escapes the hyphens in it. The three fixed texts are raw strings that bypass RoffWord: their
// backslashes reach roff as typed, so a hyphen to be copied must be typed as \- here. Each piece
// ends in a newline, because roff takes a dot for a request or macro only at the start of a line.
static const char PAGE_HEAD[] = R"roff(.TH PELMORA 1 "" "Pelmora" "User Commands"
.SH NAME
pelmora \- write the decks of card game replays as deck files
.SH SYNOPSIS
.B pelmora
.RI [ OPTION ]...\& " PATH" ...
.SH DESCRIPTION
.B pelmora
reads each replay file, unpacks its body and writes each of the two or four decks played
as a deck text file
.RB ( .ydk ).
.PP
A
.I PATH
that is a file is converted as a replay, whatever its name.
A
.I PATH
that is a folder is walked recursively, the entries of each folder in byte order of their
names.
A symbolic link met in a walk, to a file or to a folder, is not followed unless
.B \-L
is given: it is skipped and counted, so that a link in a tree of strangers' files never
reads or writes outside it.
A
.I PATH
given by name is followed when it is a link.
Paths have no length limit of their own: a tree deeper than
.B PATH_MAX
is walked, read and written relative to open folders.
Every regular file found is tried, except deck files (names ending in
.BR .ydk ).
A file found in a folder that turns out not to be a replay is skipped without a message;
given by name, it is reported as not a replay.
A
.I PATH
of
.B \-
reads more paths from standard input, one a line, or NUL-separated with
.BR \-0 .
.PP
Replays are converted in parallel, and reported in the order given (folder entries in name
order) whatever the number of workers.
A bad replay never stops the run.
)roff";

// The paragraph on shortened names has to come before the first .TP, which takes the next line as
// a tag and indents what follows it: placed later, it would read as part of one option's
// description. In the last line .BR sets its arguments in bold and roman by turns with no space
// between them, so the full stop sits right against the option without being bold.
static const char OPTIONS_HEAD[] = R"roff(.SH OPTIONS
A long option may be cut short where no other begins the same way, as
.B \-\-dry
for
.BR \-\-dry\-run .
)roff";

static const char PAGE_TAIL[] = R"roff(.SH OUTPUT FILES
The deck files of the replay
.I PATH
are
.IB PATH 1.ydk ,
.IB PATH 2.ydk
and, for a four-deck match,
.IB PATH 3.ydk
and
.IB PATH 4.ydk .
With
.BR \-o ,
they are
.IB DIR / SUB / NAME N .ydk ,
where
.I NAME
is the replay's file name and
.I SUB
its sub-folders below the folder
.I PATH
it was found in, or, for a replay given by name, the folders of its path.
.PP
A deck file lists the main deck's card codes under a
.B #main
line and the extra deck's under an
.B #extra
line, after a
.B #created by
line; every line ends in CR LF.
.PP
A deck file is never left half-written: it is written to a temporary file
.RB ( .pelmora\- XXXXXX .ydk )
in its own folder, locked while it lives; a batch of them is synced with one call for each
file system, then each is renamed over its name, and the folders are synced before a clean
exit; so an interrupted run, a full disk, a crash or a power cut leaves the old file or the
whole new one.
A replaced deck file keeps its mode.
The next run that writes a folder removes the temporary files that a killed run left there
(those no live run holds locked) and gives their number at the end of its summary.
.PP
When two replays of one run would write the same deck files (one file given twice, by two
spellings, or reached through links or
.BR .. ;
with
.BR \-o ,
the same name below two walked folders),
the later one in the order given is not written and is reported as a name clash.
Two deck files are the same when they have the same name in the same folder, the folder
known by its device and inode.
.SH STANDARD ERROR
Each problem is one line,
.BI "pelmora: " PATH ": " "what happened" .
A name that holds a control character, a line break, or a byte the locale's character set
.RB ( LC_CTYPE )
cannot decode is quoted as
.B ls \-\-quoting\-style=shell\-escape
quotes it, as one shell word that reads back as the name:
.B 'a'$'\en''b'
for a line break between
.B a
and
.BR b .
Every other name, spaces and quote marks included, is printed as it is.
A carriage return that ends a line of standard input stays in the path, and shows as
.BR $'\er' .
The lines:
.TP
.IB PATH ": cannot be read: " reason
The file cannot be opened or read, or a folder cannot be listed.
.TP
.IB PATH ": not a replay"
Its body cannot be unpacked and not one deck could be read.
.TP
.IB PATH ": damaged: the body could not be unpacked past byte " "P " "of " "S" "; " "K " "of " "M " "decks written"
The decks read whole before the damage are written.
.TP
.IB PATH ": the body ends before its decks; " "K " "of " "M " "decks written"
.TQ
.IB PATH ": the body of " "S " "bytes ends before its deck count; no deck read"
The body unpacked whole but is shorter than the decks it declares.
.TP
.IB PATH ": too large: a body of " "S " "bytes is over the limit of " "L " (\-\-max\-body\-size)
.TQ
.IB PATH ": too large: it may need " "S " "bytes of memory, over the budget of " "B " (\-\-memory)
.TQ
.IB PATH ": too large: no memory for a body of " "S " bytes
.TQ
.IB PATH ": too large: memory ran out unpacking a body of " "S " bytes
.TQ
.IB PATH ": too large: no memory for a file of " "S " bytes
.TQ
.IB PATH ": too large: the text of its decks is over the limit of " "L " (\-\-max\-deck\-size)
The replay is not converted: over a limit, over the budget, or out of memory; never
skipped, even in a folder.
See
.BR \-\-max\-body\-size ,
.B \-\-max\-deck\-size
and
.BR \-\-memory .
.TP
.IB PATH ": cannot be written under the output folder: its path goes up a folder ('..')"
With
.BR \-o ,
a replay given by a path with a
.B ..
component.
.TP
.IB DECKFILE ": cannot be written: " reason
.TP
.IB PATH ": name clash: " DECKFILE " is also the deck file of " EARLIER
.PP
Lines about the run itself:
.TP
.IB DIR ": cannot be the output folder: Not a directory"
.B \-o
names something other than a folder; nothing is converted, and the exit status is 1.
.TP
.BI "standard output: cannot be written: " reason
.TP
.BI "the deck files' folders cannot be synced: " reason
The deck files were written, but the names may not survive a power cut; the exit status is 1.
.TP
.B "out of memory; stopping"
.TP
.BI "no worker could be started: " reason
.TQ
.BI "only " W " of " N " workers could be started (" reason "); going on with them"
.PP
Unless
.B \-q
or the reader of standard output has gone, a summary line ends the run: replays converted, deck files written, damaged, skipped,
failed, and the time taken.
When standard error is a terminal, a progress bar is redrawn at most ten times a second,
within the terminal's width at each drawing, and erased before the summary: replays done
and replays a second until every replay of the run is known (a thread of its own counts them
ahead of the workers, unless
.B \-
is among the paths), then done of total, a bar and
the time left; a terminal too narrow for all of it loses the bar before the numbers.
It is not drawn while
.B \-
reads paths typed at a terminal.
.SH JSON REPORT
With
.BR \-\-json ,
each replay, skipped files included, gives one line:
.TP
.B path
.B {"text":\ "..."}
when the path is UTF-8,
.B {"bytes":\ "..."}
(base64) when it is not.
.TP
.B outcome
One of
.BR converted ,
.BR damaged ,
.BR not\-a\-replay ,
.BR short\-body ,
.BR too\-large ,
.BR unreadable ,
.BR write\-failed ,
.BR name\-clash ,
.B kept
(every deck file existed, with
.BR \-n ),
.B skipped
(found in a folder, not a replay, or a link not followed).
.TP
.BR declared_body_bytes ", " unpacked_body_bytes ", " declared_decks
What the header declared, what unpacked, and the decks the body calls for (0 when that word
did not unpack); null when the file could not be read, and for a skipped file, of which
nothing is told but that it was skipped.
.TP
.B decks
For each deck read:
.B number
(from 1),
.B path
(as above),
.B state
.RB ( written ,
.BR kept ,
.BR name\-clash ,
.BR write\-failed ,
.B not\-written
in a dry run),
.B main
and
.B extra
(the card codes),
.B message
(why it could not be written, or null).
.TP
.B message
The replay's first line on standard error as printed, names quoted as there, without the
leading
.BI "pelmora: " PATH ": " ,
or null.
.PP
Each line is written whole, so that nothing sharing the file splits it.
.PP
For example:
.PP
.nf
.ft CR
{"path":{"text":"final.rep"},"outcome":"converted","declared_body_bytes":144,
"unpacked_body_bytes":144,"declared_decks":2,"decks":[{"number":1,"path":{"text":
"final.rep1.ydk"},"state":"written","main":[1001,1002,1003],"extra":[2001,2002],
"message":null},{"number":2,"path":{"text":"final.rep2.ydk"},"state":"written",
"main":[1004,1005],"extra":[2003],"message":null}],"message":null}
.ft
.fi
.PP
(one line; broken here to fit the page).
.SH EXIT STATUS
.TP
.B 0
Every replay converted, or was kept or skipped.
.TP
.B 1
A replay could not be read, was not a replay, was damaged or short, was too large, clashed
with another, or had a deck file that could not be written.
.TP
.B 2
A usage error: an unknown option, no
.IR PATH ,
a bad
.IR N .
A short usage goes to standard error.
.TP
.BR 129 ", " 130 ", " 143
Stopped by SIGHUP (a closed terminal), SIGINT or SIGTERM: no new replay started, those in
flight finished (the deck files of those not yet placed are removed, and those replays are
not reported), no temporary file was left, and the summary was printed.
.TP
.BR 131 ", " 130
SIGQUIT, or a second SIGINT, removes the temporary files and ends the process at once, by
that signal.
.TP
.B 141
Standard output was a pipe whose reader had gone (as with
.BR "pelmora \-\-json ... | head" );
the run ended as for a signal, without an error message or a summary.
Standard output that cannot be written for another reason (closed with
.BR >&\- ,
a full disk) is said once
and ends the run the same way, with exit status 1; so do
.B \-\-help
and
.B \-\-version
when their text cannot be written.
.SH EXAMPLES
Convert every replay below a folder, the deck files beside them:
.PP
.RS
.B pelmora ~/replays
.RE
.PP
Convert the uploads below a folder, the deck files under another with the same
sub-folders
.RB ( /srv/uploads/alice/final.rep
gives
.BR /srv/decks/alice/final.rep1.ydk ),
within limits fit for strangers' files:
.PP
.RS
.B cd /srv/uploads && find . \-type f \-name '*.rep' \-print0 |
.br
.B "  pelmora \-0 \-\-max\-body\-size 1M \-\-max\-deck\-size 64K \-o /srv/decks \-"
.RE
.PP
Read the decks without writing anything, for a script:
.PP
.RS
.B pelmora \-\-json \-\-dry\-run final.rep
.RE
.SH SEE ALSO
.BR find (1)
)roff";

// A word of the command line in roff: each '-' as \-, so that it is a hyphen-minus that can be
// searched for and copied, not a hyphen.
static std::string RoffWord(const std::string& word) {
    // Only hyphens are changed. A space, a quote mark or a backslash in the word goes through as
    // it is and would split the macro's argument or start an escape, so callers pass plain option
    // names and letters.
    std::string roff;
    for (char c : word) {
        // The C++ literal "\\-" is two characters, a backslash and a hyphen, so "--dry-run" comes
        // out as \-\-dry\-run. The other branch builds a string from the single character, which
        // gives both branches one type.
        roff += c == '-' ? "\\-" : std::string(1, c);
    }
    return roff;
}

// The line that heads the option's paragraph: .BR \-o ", " \-\-output\-dir " \fIDIR\fR".
static std::string OptionHeading(const CommandOption& option) {
    // The table keeps the long name without its dashes, so they are added before the escaping and
    // get escaped with it. The long form is built first, and the short form, if there is one, is
    // put in front of it.
    std::string forms = RoffWord(std::string("--") + option.name);
    // Counts the macro arguments in `forms`, not its printed words: it ends at 1 for a long name
    // alone, 2 with a value, 3 with a letter, and 4 with both.
    unsigned words = 1;
    if (option.letter) {
        // The letter and the quoted ", " are two arguments, hence the 2 added below. .BR sets odd
        // arguments in bold and even ones in roman, so adding a pair keeps the long name at an odd
        // place, and bold, with or without a letter. The quotes are needed to keep the space after
        // the comma.
        forms = RoffWord(std::string("-") + option.letter) + " \", \" " + forms;
        words += 2;
    }
    if (const char* valueName = OptionValueName(option.value)) {
        // The value falls at an even place, 2 or 4, which .BR sets in roman; \fI turns it italic
        // and \fR turns it back. Its leading space is inside the quotes because .BR joins its
        // arguments without one. A null name means that the option takes no value and the heading
        // ends after its forms. The name is not escaped, so it must not hold a quote mark.
        forms += std::string(" \" \\fI") + valueName + "\\fR\"";
        words++;
    }
    // A lone long name needs no change of font: "dry-run" without a letter or a value would give
    // .B \-\-dry\-run. The newline ends the tag line, so that the option's description starts as
    // the body of the paragraph.
    return (words == 1 ? ".B " : ".BR ") + forms + "\n";
}

std::string ManualPage() {
    // The first array is turned into a string because two character arrays cannot be joined with
    // +.
    std::string page = std::string(PAGE_HEAD) + OPTIONS_HEAD;
    // Rows are written in the order of the table, so moving a row moves its paragraph in the page.
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        // A row without a summary is left out of the page. The summary serves only as that test
        // here; the text printed is the row's `manual`.
        if (option.summary) {
            // The row's `manual` goes in unescaped, so it must already be roff, with its hyphens
            // written as \-. It should not end in a newline of its own: one is added here to put
            // the next .TP or .SH at the start of a line, and a second would leave a blank line,
            // which roff shows as extra space.
            page += ".TP\n" + OptionHeading(option) + option.manual + "\n";
        }
    }
    return page + PAGE_TAIL;
}
