# bash completion for quarnel(1)
_quarnel() {
  local cur prev words cword
  _init_completion || return

  local cmd="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      encrypt | decrypt | verify | info | guess | rekey | help | version) cmd=${words[i]}; break ;;
    esac
  done

  if [[ -z $cmd ]]; then
    COMPREPLY=($(compgen -W 'encrypt decrypt verify info guess rekey help version -h --help -V --version' -- "$cur"))
    return
  fi
  [[ $cmd == version ]] && return
  if [[ $cmd == help ]]; then
    COMPREPLY=($(compgen -W 'encrypt decrypt verify info guess rekey' -- "$cur"))
    return
  fi

  case $prev in
    -o | --output)
      _filedir
      return
      ;;
    -O | --output-dir)
      _filedir -d
      return
      ;;
    --key-file | --new-key-file | --wordlist)
      _filedir
      return
      ;;
    --near-depth)
      COMPREPLY=($(compgen -W '1 2' -- "$cur"))
      return
      ;;
    --buffer-size)
      [[ $cmd == encrypt || $cmd == rekey ]] && COMPREPLY=($(compgen -W '1024 2048 4096 8192 16384 32768 65536' -- "$cur"))
      return
      ;;
    --name | --size)
      return
      ;;
    --progress)
      # Its value is optional: a file may follow a bare --progress.
      if [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'auto always never json' -- "$cur"))
        [[ $cmd == encrypt ]] && _filedir || _filedir qrn
        COMPREPLY=($(compgen -W 'auto always never json' -- "$cur") "${COMPREPLY[@]}")
        return
      fi
      ;;
    --threads | -j | --jobs)
      COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur"))
      return
      ;;
  esac

  if [[ $cur == --progress=* ]]; then
    COMPREPLY=($(compgen -W 'auto always never json' -- "${cur#--progress=}"))
    return
  fi
  if [[ $cur == -* ]]; then
    local opts
    case $cmd in
      encrypt) opts='-r --recursive -o --output -O --output-dir --name --plain --buffer-size --size -f --force --no-times --remove-input --check --accept-fs-modes -j --jobs --threads --key-file --json --progress -q --quiet -v --verbose --help' ;;
      decrypt) opts='-r --recursive -o --output -O --output-dir -f --force --salvage --no-times --remove-input --check --accept-fs-modes -j --jobs --threads --key-file --json --progress -q --quiet -v --verbose --help' ;;
      verify) opts='-r --recursive -j --jobs --threads --key-file --json --progress -q --quiet -v --verbose --help' ;;
      info) opts='--json -q --quiet --help' ;;
      guess) opts='--wordlist --near --near-depth --key-file --threads --show-unconfirmed --json --progress -q --quiet --help' ;;
      rekey) opts='-r --recursive -O --output-dir --remove-input --check --new-key-file --new-date --plain --buffer-size -f --force --accept-fs-modes -j --jobs --threads --key-file --json --progress -q --quiet -v --verbose --help' ;;
    esac
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  # Any number of files.
  if [[ $cmd == encrypt ]]; then
    _filedir
  else
    _filedir qrn
  fi
} && complete -F _quarnel quarnel
