#!/usr/bin/env bash
# The check scripts/db runs before it loads db/: a tree where a table, column or routine
# is defined twice is refused with both files named, whatever the letter case, the
# schema folder or flat file, and whatever comments and literals hold.
# Usage: test_db_definicoes.sh <source root>
set -euo pipefail
check="$1/scripts/db-definicoes.pl"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A small tree in the layout: one table group and one routine.
base() {
  rm -rf "$work/db"
  mkdir -p "$work/db/schema/VRK" "$work/db/routines/VRK" "$work/db/seed"
  cat >"$work/db/schema/VRK/Linha.sql" <<'SQL'
-- The company's lines (a comment's apostrophe, and a '--' in a literal below).
CREATE TABLE IF NOT EXISTS VRK.Linha (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Sentido ENUM('Ida', 'Volta -- x; y') NOT NULL DEFAULT 'Ida',
  PRIMARY KEY (Id),
  KEY IX_Linha_Codigo (Codigo)
) ENGINE=InnoDB;
SQL
  cat >"$work/db/routines/VRK/Proc_ConsLinha.sql" <<'SQL'
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsLinha(IN pCodigo VARCHAR(10))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsLinha;
  CREATE TEMPORARY TABLE Proc_ConsLinha (Id INT, Codigo VARCHAR(10));
  INSERT INTO Proc_ConsLinha SELECT Id, Codigo FROM VRK.Linha WHERE Codigo = pCodigo;
END //
DELIMITER ;
SQL
  echo "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (1, 'CREATE TABLE VRK.Linha (Id INT)');" \
    >"$work/db/seed/10_linhas.sql"
}

# case <name> <expected: ok|refused> <text the refusal names, or empty> <file> <sql>
case_() {
  local name="$1" expected="$2" named="$3" file="$4" sql="$5" out rc
  base
  if [ -n "$file" ]; then mkdir -p "$(dirname "$work/$file")"; printf '%s\n' "$sql" >"$work/$file"; fi
  set +e
  # The files in scripts/db's load order: schema folders, flat files, then the same for
  # routines, then the seed.
  out="$(cd "$work" && perl "$check" $(for g in 'db/schema/*/*.sql' 'db/schema/*.sql' 'db/routines/*/*.sql' \
    'db/routines/*.sql' 'db/seed/*.sql'; do ls $g 2>/dev/null || true; done) 2>&1)"
  rc=$?
  set -e
  if { [ "$expected" = ok ] && [ "$rc" != 0 ]; } || { [ "$expected" = refused ] && [ "$rc" = 0 ]; }; then
    echo "FALHOU: $name: saída $rc: $out"; failures=$((failures + 1)); return
  fi
  if [ -n "$named" ] && ! grep -qF -- "$named" <<<"$out"; then
    echo "FALHOU: $name: esperado '$named' em: $out"; failures=$((failures + 1))
  fi
}

case_ "a árvore limpa passa" ok "" "" ""
case_ "coluna nova num arquivo solto passa" ok "" db/schema/97_extra.sql \
  "ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS Prefixo VARCHAR(15) NULL;"
case_ "coluna repetida por ALTER" refused \
  "coluna VRK.Linha.Codigo definida em db/schema/VRK/Linha.sql e em db/schema/97_extra.sql" \
  db/schema/97_extra.sql "ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS Codigo VARCHAR(20) NULL;"
case_ "coluna mudada por MODIFY em outro arquivo" refused "coluna VRK.Linha.Codigo" \
  db/schema/97_extra.sql "ALTER TABLE VRK.Linha MODIFY Codigo VARCHAR(20) NULL;"
case_ "tabela criada de novo, outra caixa e sem esquema" refused \
  "tabela VRK.linha definida em db/schema/VRK/Linha.sql e em db/schema/VRK/Outra.sql" \
  db/schema/VRK/Outra.sql "CREATE TABLE IF NOT EXISTS linha (Id INT);"
case_ "tabela de mesmo nome em outro esquema passa" ok "" db/schema/DaROD/Linha.sql \
  "CREATE TABLE IF NOT EXISTS Linha (Id INT);"
case_ "tabela de outro esquema por USE num arquivo solto" refused "tabela VRK.Linha" db/schema/97_extra.sql \
  "USE VRK; CREATE TABLE IF NOT EXISTS Linha (Id INT);"
case_ "rotina em dois arquivos" refused \
  "rotina VRK.Proc_ConsLinha definida em db/routines/VRK/Proc_ConsLinha.sql e em db/routines/97_extra.sql" \
  db/routines/97_extra.sql "DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsLinha() BEGIN SELECT 1; END //
DELIMITER ;"
case_ "função e procedimento de nomes diferentes passam" ok "" db/routines/VRK/Func_Linha.sql "DELIMITER //
CREATE FUNCTION VRK.Func_Linha() RETURNS INT RETURN 1 //
DELIMITER ;"

if [ "$failures" != 0 ]; then exit 1; fi
echo "ok"
