# fish completion for quarnel(1)

set -l commands encrypt decrypt verify info guess rekey help version

complete -c quarnel -f
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a encrypt -d 'encrypt a file into a container (.qrn)'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'restore the file a container holds'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a verify -d 'check a container, writing nothing'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a info -d 'show what a container records, without the key'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a guess -d 'search for the forgotten key of containers'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a rekey -d 'encipher containers again under a new key'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a help -d 'show the usage of a command'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -a version -d 'show the version'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'show the usage'
complete -c quarnel -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'show the version'
complete -c quarnel -n "__fish_seen_subcommand_from help" -a 'encrypt decrypt verify info guess rekey'

# Every command's help; the files of each command.
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify info guess rekey" -s h -l help -d 'show the options of the command'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt" -F
complete -c quarnel -n "__fish_seen_subcommand_from decrypt verify info guess rekey" -k -a "(__fish_complete_suffix .qrn)"

# encrypt, decrypt, verify and rekey
set -l keyed "__fish_seen_subcommand_from encrypt decrypt verify rekey"
complete -c quarnel -n $keyed -s r -l recursive -d 'walk each folder among the files'
complete -c quarnel -n $keyed -s j -l jobs -x -d 'files at a time, 1 to 64'
complete -c quarnel -n $keyed -s v -l verbose -d 'a line for each file a walk skips'

# encrypt and decrypt
set -l writing "__fish_seen_subcommand_from encrypt decrypt"
complete -c quarnel -n $writing -s o -l output -r -F -d 'write to this file (one file only)'
complete -c quarnel -n $writing -s O -l output-dir -x -a "(__fish_complete_directories)" -d 'write every output into this folder'
complete -c quarnel -n $writing -s f -l force -d 'replace an existing output file'
complete -c quarnel -n $writing -l no-times -d 'do not carry the modification time to the output'
complete -c quarnel -n $writing -l remove-input -d 'remove each input once its output is safely on the device'
complete -c quarnel -n $writing -l check -d 'read each output back from the device and match it'
complete -c quarnel -n $writing -l accept-fs-modes -d 'write outputs whatever bits the file system gives them'

# encrypt only
complete -c quarnel -n "__fish_seen_subcommand_from encrypt" -l name -x -d 'the name to record'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt" -l plain -d 'encrypt each block on its own'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt" -l buffer-size -x -a '1024 2048 4096 8192 16384 32768 65536' -d 'chunk size in bytes'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt" -l size -x -d 'the number of bytes standard input holds'

# decrypt only
complete -c quarnel -n "__fish_seen_subcommand_from decrypt" -l salvage -d 'keep the plain bytes before the damage'

# rekey only
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l new-key-file -r -F -d 'read the new key from the first line of this file'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l new-date -d 'record the time of rekeying'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l accept-fs-modes -d 'write new containers whatever bits the file system gives them'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l plain -d 'encrypt each block on its own'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l buffer-size -x -a '1024 2048 4096 8192 16384 32768 65536' -d 'chunk size in bytes'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -s f -l force -d 'rekey read-only containers too'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l remove-input -d 'with -O, remove each old container once its new one is safely on the device'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -l check -d 'read each new container back from the device and match it'
complete -c quarnel -n "__fish_seen_subcommand_from rekey" -s O -l output-dir -x -a "(__fish_complete_directories)" -d 'write the new containers into this folder'

# guess only
complete -c quarnel -n "__fish_seen_subcommand_from guess" -l wordlist -r -F -d 'candidate keys, one per line'
complete -c quarnel -n "__fish_seen_subcommand_from guess" -l near -d 'the keys near a key read as a key is'
complete -c quarnel -n "__fish_seen_subcommand_from guess" -l near-depth -x -a '1 2' -d 'edits away from the near key'
complete -c quarnel -n "__fish_seen_subcommand_from guess" -l show-unconfirmed -d 'show a candidate a damaged container cannot confirm'

# Shared by several commands
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify guess rekey" -l threads -x -d 'cipher threads, 1 to 64'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify guess rekey" -l key-file -r -F -d 'read the key from the first line of this file'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify info guess rekey" -l json -d 'results on standard output, one JSON object a line'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify guess rekey" -l progress -a 'auto always never json' -d 'when to show progress'
complete -c quarnel -n "__fish_seen_subcommand_from encrypt decrypt verify info guess rekey" -s q -l quiet -d 'no notes, warnings or automatic progress'
