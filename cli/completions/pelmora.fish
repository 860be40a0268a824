# fish completion for pelmora: its options, a number of jobs after -j, a folder after -o,
# nothing after an option that takes a size, and paths everywhere else.

function __pelmora_folders
    # Fish puts the option back before what this gives for "--output-dir=DIR" and "-oDIR".
    __fish_complete_directories (commandline -ct | string replace -r -- '^(--output-dir=|-o)' '')
end

function __pelmora_jobs
    set -l most (nproc 2>/dev/null; or echo 1)
    test $most -gt 1024; and set most 1024
    seq 1 $most
end

complete -c pelmora -s o -l output-dir -x -a '(__pelmora_folders)' \
    -d 'write the deck files under DIR'
complete -c pelmora -s n -l no-clobber -d 'keep deck files that exist already'
complete -c pelmora -s L -l follow -d 'follow symbolic links met in a folder'
complete -c pelmora -s j -l jobs -x -a '(__pelmora_jobs)' -d 'convert N replays at once'
complete -c pelmora -l max-body-size -x -d 'a replay whose body is over SIZE is too large'
complete -c pelmora -l max-deck-size -x -d 'a replay whose deck text is over SIZE is too large'
complete -c pelmora -l memory -x -d 'the memory the workers share'
complete -c pelmora -s 0 -l null -d 'PATHs on standard input end with NUL, not a new line'
complete -c pelmora -l json -d 'one JSON object a replay on standard output'
complete -c pelmora -l dry-run -d 'write no file'
complete -c pelmora -s q -l quiet -d 'no summary and no progress bar'
complete -c pelmora -s h -l help -d 'show the help'
complete -c pelmora -s V -l version -d 'show the version'
