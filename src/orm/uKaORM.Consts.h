// uKaORM.Consts: the fixed words of the statements the generic data-access object builds,
// and how it tells an integer column whose 0 means "none" (written as NULL) from one whose
// 0 is a value like any other.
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

// An integer column whose 0 means "none" and is written as NULL: a reference to another
// row (its name ends in "_Id" or carries "_Id_", as Produto_Id and Seccionamento_Id_Origem
// do), or a number the system assigns later (an ALP's Numero, given at its confirmation),
// where NULL is "not assigned yet" to the readers. Every other integer column (flags,
// counts, codes) writes its 0 as 0: its NOT NULL columns refuse a NULL. Names compared
// exactly: letter case counts.
inline constexpr std::string_view cSufixoReferencia = "_Id";
inline constexpr std::array<std::string_view, 1> cCamposInteirosZeroNulo = {"Numero"};

}  // namespace orm
