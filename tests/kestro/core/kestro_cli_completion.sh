#!/bin/bash
# kestro_cli_completion.sh FILE: sources kestro-cli's completion and checks
# what it offers for a few command lines.
source "$1" || exit 1
complete -p kestro-cli | grep -q -- '-F _kestro_cli' || { echo "kestro-cli has no completion"; exit 1; }
status=0
offers() {
  # offers "EXPECTED" WORD...: the completion of the last word.
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _kestro_cli
  if [[ "${COMPREPLY[*]}" != "$expected" ]]; then
    echo "[$*]: '${COMPREPLY[*]}', expected '$expected'"
    status=1
  fi
}
offers "lancer export bilan --help --version" kestro-cli ""
offers "export" kestro-cli ex
offers "--semestre --annee --ano-hosp --hosp-pmsi --sans-chainage --verbeux --bilan" kestro-cli lancer --rhs a.txt ""
offers "1 2" kestro-cli lancer --semestre ""
offers "1998 1999 2000 2001 2002 2003" kestro-cli lancer --annee ""
offers "--remplacer" kestro-cli export --rha a --re
offers "texte csv json" kestro-cli bilan --format ""
offers "--format --base --help" kestro-cli bilan ""
offers "" kestro-cli bilan --base ""
# "--option=value": bash splits the line at "=" (COMP_WORDBREAKS).
offers "1 2" kestro-cli lancer --semestre =
offers "2003" kestro-cli lancer --annee = 2003
offers "csv" kestro-cli bilan --format = c
offers "--semestre --annee --ano-hosp --hosp-pmsi --sans-chainage --verbeux --bilan" kestro-cli lancer --rhs = a.txt ""
offers "" kestro-cli lancer --bilan = ""
dir=$(mktemp -d) && touch "$dir/rhs 2003.txt" && mkdir "$dir/envoi"
offers "$dir/rhs 2003.txt" kestro-cli lancer --rhs "$dir/rh"
offers "$dir/rhs 2003.txt" kestro-cli lancer --rhs = "$dir/rh"
offers "$dir/envoi" kestro-cli export --destination "$dir/"
offers "$dir/envoi" kestro-cli export --destination = "$dir/"
rm -rf "$dir"
exit $status
