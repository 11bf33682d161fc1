// uKaORM.Consts: the fixed words of the statements the generic data-access object builds,
// and the integer columns it writes even when they hold 0 (flags whose 0 means "no", as
// opposed to foreign keys, where 0 means "none" and is written as NULL).
#pragma once

#include <array>
#include <string_view>

namespace orm {

inline constexpr std::string_view cSELECT = "SELECT ";
inline constexpr std::string_view cFROM = " FROM ";
inline constexpr std::string_view cWHERE = " WHERE ";
inline constexpr std::string_view cAS = " AS ";
inline constexpr std::string_view cINSERT = "INSERT INTO ";
inline constexpr std::string_view cUPDATE = "UPDATE ";
inline constexpr std::string_view cSET = " SET ";
inline constexpr std::string_view cNULL = "NULL";
inline constexpr std::string_view cInclusao = "Inclusão";
inline constexpr std::string_view cAlteracao = "Alteração";
inline constexpr std::string_view cUsuarioHistorico = "UsuarioHistorico";
inline constexpr std::string_view cFId = "FId";

// Compared with the field's name exactly: letter case counts.
inline constexpr std::array<std::string_view, 9> cCamposInteirosComZero = {
    "Confirmada", "Confirmado", "Ativo", "Ativado", "Informatizada",
    "Cortesia", "CobrarComissao", "DevolverTaxaEmb", "CobrarMulta"};

}  // namespace orm
