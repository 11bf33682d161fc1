// Entities the mapping tests and benchmark declare themselves: the trip of a conductor's shipment (on
// the schema's own table) and an entity of every field type the writer handles, on a
// table the tests create.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace ormteste {

using namespace orm;

// Declares entities as plain classes whose fields are tied to columns by the ORM_DECLARACAO block
// after each of them. A field and its ORM_PROPRIEDADE entry go together: the entry gives flags, a
// field type and, for values from other tables, the SQL expression to read. The trip entity reads
// most of its fields through joins, while TCLTipos covers the field types on a table that
// CriarTabelaTipos must create before rows can be stored in it.
class TCLRemessaEstoqueCobViagem : public TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t RemessaEstoqueCob_Id = 0;
    int32_t Viagem_Id = 0;
    std::string Linha_Codigo;
    platform::TDateTime Viagem_DataSaida;
    platform::TDateTime Viagem_HoraSaida;
    std::string Horario_Sentido;
    std::string Viagem_Descricao;
    ORM_ENTIDADE(TCLRemessaEstoqueCobViagem)
};

// The Join on Linha_Codigo brings in Viagem, Horario and Linha in that order, each joined through
// the one before. The read-only fields after it name Viagem and Horario in their expressions and
// declare no join of their own, so they depend on this one.
ORM_DECLARACAO(TCLRemessaEstoqueCobViagem, TableName("RemessaEstoqueCobViagem"), KeyField("Id"))
    .ORM_PROPRIEDADE(Id, Campo({ffKey}, ftInteger, "", "Código", 10))
    .ORM_PROPRIEDADE(RemessaEstoqueCob_Id, Campo({ffInsert, ffModify, ffHistory}, ftInteger, "", "Remessa", 10))
    .ORM_PROPRIEDADE(Viagem_Id, Campo({ffHistory}, ftInteger, "", "Viagem", 10))
    .ORM_PROPRIEDADE(Linha_Codigo, Campo({ffReadOnly}, ftString, "Linha.Codigo", "Linha", 10),
                     Join("JOIN Viagem ON Viagem.Id = RemessaEstoqueCobViagem.Viagem_Id JOIN Horario ON "
                          "Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "))
    .ORM_PROPRIEDADE(Viagem_DataSaida, Campo({ffReadOnly}, ftDate, "Viagem.DataSaida", "Data", 10))
    .ORM_PROPRIEDADE(Viagem_HoraSaida, Campo({ffReadOnly}, ftTime, "Viagem.HoraSaida", "Hora", 8))
    .ORM_PROPRIEDADE(Horario_Sentido, Campo({ffReadOnly}, ftString, "Horario.Sentido", "Sentido", 5))
    .ORM_PROPRIEDADE(Viagem_Descricao, Campo({ffReadOnly}, ftString, "Func_ViagemDescricao(Viagem.Id)", "Viagem", 40))
    .ORM_FIM

ORM_TRANSFER(TCLRemessaEstoqueCobViagem, "tbRemessaEstoqueCob.Viagem")

// A related entity held by an ftObject field.
class TCLRelacionado : public TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    ORM_ENTIDADE(TCLRelacionado)
};

ORM_DECLARACAO(TCLRelacionado, TableName("OrmTeste_Relacionado"), KeyField("Id"))
    .ORM_PROPRIEDADE(Id, Campo({ffKey}, ftInteger))
    .ORM_FIM

inline constexpr const char* kTabelaTipos = "OrmTeste_Tipos";

// One field for each type, from integer to related object. The table name is also written out in
// the join text of Juncao and in the CREATE TABLE below, so a change of kTabelaTipos must be made
// there too.
class TCLTipos : public TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string Nome;
    int32_t Produto_Id = 0;
    int32_t Confirmada = 0;
    platform::Currency Valor;
    double Taxa = 0;
    platform::TDateTime Data;
    platform::TDateTime DataHora;
    platform::TDateTime Hora;
    bool Ativo = false;
    // The table keeps this as an INT column, not as the columns of the other entity.
    std::shared_ptr<TCLRelacionado> Relacionado;
    std::string Juncao;        // carries a join, maps no column
    int32_t Rcv_Viagem_Id = 0;  // read through that join
    ORM_ENTIDADE(TCLTipos)
};

// Rcv is the alias that the join of Juncao gives to RemessaEstoqueCobViagem, matched on
// Produto_Id. As a LEFT JOIN it keeps rows whose Produto_Id matches nothing, and Rcv.Viagem_Id is
// then NULL.
ORM_DECLARACAO(TCLTipos, TableName(kTabelaTipos), KeyField("Id"))
    .ORM_PROPRIEDADE(Id, Campo({ffKey}, ftInteger))
    .ORM_PROPRIEDADE(Nome, Campo({ffHistory}, ftString))
    .ORM_PROPRIEDADE(Produto_Id, Campo({ffHistory}, ftInteger))
    .ORM_PROPRIEDADE(Confirmada, Campo({ffHistory}, ftInteger))
    .ORM_PROPRIEDADE(Valor, Campo({ffHistory}, ftCurrency))
    .ORM_PROPRIEDADE(Taxa, Campo({ffHistory}, ftFloat))
    .ORM_PROPRIEDADE(Data, Campo({ffHistory}, ftDate))
    .ORM_PROPRIEDADE(DataHora, Campo({ffHistory}, ftDateTime))
    .ORM_PROPRIEDADE(Hora, Campo({ffHistory}, ftTime))
    .ORM_PROPRIEDADE(Ativo, Campo({ffHistory}, ftBoolean))
    .ORM_PROPRIEDADE(Relacionado, Campo({ffHistory}, ftObject))
    .ORM_PROPRIEDADE(Juncao, Join("LEFT JOIN RemessaEstoqueCobViagem AS Rcv ON Rcv.Id = OrmTeste_Tipos.Produto_Id"))
    .ORM_PROPRIEDADE(Rcv_Viagem_Id, Campo({ffReadOnly}, ftInteger, "Rcv.Viagem_Id"))
    .ORM_FIM

inline void CriarTabelaTipos(platform::Connection& c) {
    // An existing table is left as it is, rows included, so a column added here does not reach a
    // database that already has the table. Juncao and Rcv_Viagem_Id have no column because they
    // come from the join. Valor keeps two decimals and Nome at most 20 characters.
    c.ExecSQL(
        "CREATE TABLE IF NOT EXISTS VRK.OrmTeste_Tipos ("
        " Id INT NOT NULL AUTO_INCREMENT, Nome VARCHAR(20) NULL, Produto_Id INT NULL,"
        " Confirmada INT NULL, Valor DECIMAL(12,2) NULL, Taxa DOUBLE NULL, Data DATE NULL,"
        " DataHora DATETIME NULL, Hora TIME NULL, Ativo TINYINT(1) NULL, Relacionado INT NULL,"
        " PRIMARY KEY (Id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

}  // namespace ormteste
