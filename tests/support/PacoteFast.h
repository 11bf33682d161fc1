// PacoteFast: the packet the fast recording route takes, for the tests and the benchmark
// that call it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"

namespace vendastest::fast {

using platform::FieldType;
using platform::Variant;

// Builds the JSON form of a packet from rows written as maps of column name to value. A row can
// start from LinhaBase and have its own values put over the defaults; Pacote then lays the rows
// out in the order of Colunas and serializes the result. Colunas gives both the packet's fields
// and the order of the values, so a column is added or retyped there alone. kEmpresa goes into
// both Empresa_Codigo and Bilhete_Empresa, so the two agree unless a row changes one of them.
inline constexpr const char* kEmpresa = "85001";

// The columns of the route's packet a row without a trip needs, with their types.
inline const std::vector<std::pair<const char*, FieldType>>& Colunas() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and both loops of Pacote walk the same list. The pairs store bare pointers, which
    // works because the names are string literals; a name composed at run time would have to
    // outlive the list.
    static const std::vector<std::pair<const char*, FieldType>> c = {
        {"Sentido", FieldType::String}, {"Poltrona", FieldType::Integer}, {"DataHoraViagem", FieldType::DateTime},
        {"DataHoraSaida", FieldType::DateTime}, {"Empresa_Codigo", FieldType::String},
        {"Bilhete_Empresa", FieldType::String}, {"Bilhete_Modelo", FieldType::String},
        {"Bilhete_Serie", FieldType::String}, {"Bilhete_Numero", FieldType::String},
        {"TipoBilhete", FieldType::String}, {"Semaforo_Id", FieldType::Integer},
        {"PodeSobreporReserva", FieldType::Boolean}, {"Linha_Codigo", FieldType::String},
        {"Origem_Codigo", FieldType::String}, {"Destino_Codigo", FieldType::String},
        {"Embarque_Codigo", FieldType::String}, {"Desembarque_Codigo", FieldType::String},
        {"Categoria_Codigo", FieldType::String}, {"Viagem_Id", FieldType::Integer},
        {"Conexao_Id", FieldType::Integer}, {"TarifaGravar", FieldType::Currency},
        {"TarifaTela", FieldType::Currency}, {"TarifaReal", FieldType::Currency},
        {"TarifaPromocional", FieldType::Currency}, {"TarifaTipo", FieldType::String},
        {"Total", FieldType::Currency}, {"Desconto_Id", FieldType::Integer},
        {"DescontoValor", FieldType::Currency}, {"DescontoPercentagem", FieldType::Currency},
        {"DescontoMsgPassagem", FieldType::String}, {"DescontoBeneficio", FieldType::Currency},
        {"Seguro", FieldType::Currency}, {"TaxaEmbarque", FieldType::Currency}, {"Pedagio", FieldType::Currency},
        {"MelhorIdade", FieldType::Boolean}, {"Tipo", FieldType::String},
        {"VoucherConfigurado", FieldType::Boolean}, {"MotivoViagem", FieldType::String},
        {"Contrato_ItinerarioID", FieldType::String}, {"VendaEmAberto", FieldType::Boolean},
        {"Passageiro_Nome", FieldType::String}, {"Passageiro_OrgaoExp", FieldType::String},
        {"Passageiro_RG", FieldType::String}, {"Passageiro_Telefone", FieldType::String},
        {"Pessoa_Id", FieldType::Integer}, {"Passageiro_Id", FieldType::Integer}, {"IDAmigo", FieldType::String},
        {"DescontoRecurso", FieldType::Currency}, {"DescontoEfetivo", FieldType::Currency},
        {"DescontoAutorizado", FieldType::Currency}, {"DescontoLimite", FieldType::Currency},
        {"DescontoCupomDescontoValor", FieldType::Currency}, {"CupomDesconto", FieldType::String},
        {"DescontoLiquido", FieldType::Currency}, {"Precificacao_Id", FieldType::Integer},
        {"TarifaPraticada", FieldType::Currency}, {"eOperacaoSimultanea", FieldType::Boolean},
        {"OperacaoSimultanea_TipoBilhete", FieldType::String}, {"VendaCasada", FieldType::Boolean},
        {"VendaCasada_Empresa", FieldType::String}, {"VendaCasada_Modelo", FieldType::String},
        {"VendaCasada_Serie", FieldType::String}, {"VendaCasada_Bilhete", FieldType::String},
        {"PasseLivre_Id", FieldType::Integer}, {"PasseLivre_Acompanhante", FieldType::Boolean},
        {"SeguroViagem", FieldType::Currency}};
    return c;
}

using Linha = std::map<std::string, Variant>;

// A BP-e ticket row on no trip: no seat, schedule or form-stock checks; a row's own values
// replace these.
inline Linha LinhaBase(const std::string& numero) {
    // A row changes a default by assigning to its key; insert or emplace would keep the value
    // already there. The four amounts are independent: a row that sets TarifaGravar to 80.00 still
    // carries a Total of 100.00. Columns not listed here, such as Viagem_Id, DataHoraSaida and
    // TarifaTela, reach the packet as null.
    return {{"Sentido", Variant("Ida")},
            {"Poltrona", Variant(int64_t(0))},
            {"Empresa_Codigo", Variant(kEmpresa)},
            {"Bilhete_Empresa", Variant(kEmpresa)},
            {"Bilhete_Modelo", Variant("BPE")},
            {"Bilhete_Serie", Variant("1")},
            {"Bilhete_Numero", Variant(numero)},
            {"TipoBilhete", Variant("01")},
            {"Linha_Codigo", Variant("1000")},
            {"Origem_Codigo", Variant("0001")},
            {"Destino_Codigo", Variant("0001")},
            {"Embarque_Codigo", Variant("0001")},
            {"Desembarque_Codigo", Variant("0001")},
            {"Categoria_Codigo", Variant("01")},
            {"TarifaGravar", Variant(platform::Currency::FromPlainString("100.00"))},
            {"TarifaReal", Variant(platform::Currency::FromPlainString("100.00"))},
            {"TarifaPromocional", Variant(platform::Currency::FromPlainString("100.00"))},
            {"Total", Variant(platform::Currency::FromPlainString("100.00"))},
            {"Passageiro_Nome", Variant("Passageiro rápido")},
            {"MotivoViagem", Variant("")}};
}

// Works in two passes, first the fields and then the rows. An empty list of rows gives a packet
// that has its columns and no row.
inline boost::json::value Pacote(const std::vector<Linha>& linhas) {
    std::vector<platform::PacketField> campos;
    for (const auto& [n, t] : Colunas()) {
        platform::PacketField f;
        f.Name = n;
        f.Type = t;
        // Only text columns get a length, the same 60 for each of them, whatever the real column
        // holds.
        f.Size = t == FieldType::String ? 60 : 0;
        campos.push_back(f);
    }
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    for (const Linha& l : linhas) {
        std::vector<Variant> v;
        // Values are matched to fields by position, so this loop must follow the same order as the
        // one that filled campos.
        for (const auto& [n, t] : Colunas()) {
            auto i = l.find(n);
            // A column the row does not name becomes null, which keeps the later values in their
            // places. The look-up goes from column to row, so a key that Colunas lacks, or that
            // differs in case, is dropped without an error.
            v.push_back(i == l.end() ? Variant::Null() : i->second);
        }
        p->AppendRow(v);
    }
    return platform::rpc::PacketToJson(p);
}

}  // namespace vendastest::fast
