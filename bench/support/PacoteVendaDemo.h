// PacoteVendaDemo: the packet the sale recording benchmarks send, priced rows (fare 100)
// of demo line 4000 from agency 0001 to 0120 on a departure of PartidaDemo.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "platform/rpc/Marshal.h"
#include "support/PacotesTeste.h"
#include "support/PartidaDemo.h"

namespace velumar::bench {

// `linhas` rows on seats from `primeiraPoltrona` on, each with a new form number of company
// `empresa` and BP-e model `modelo` (`numero()` gives it) and the passenger name `passageiro`.
inline boost::json::value PacoteVendaDemo(const TPartidaDemo& partida, int linhas, int primeiraPoltrona,
                                          const std::string& empresa, const std::function<int64_t()>& numero,
                                          const std::string& passageiro, const std::string& modelo = "BPE84") {
    using platform::FieldType;
    using platform::Variant;
    std::vector<platform::PacketField> campos;
    const std::vector<const char*> textos = {
        "Sentido", "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Empresa_Codigo",
        "Contrato_EmpresaCodigo", "ForcarTipoDeBilhete", "Linha_Codigo", "Origem_Codigo", "Destino_Codigo",
        "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Tipo", "MotivoViagem", "Passageiro_Nome",
        "Passageiro_OrgaoExp", "Passageiro_RG", "Passageiro_Telefone", "TarifaTipo", "DescontoMsgPassagem",
        "CupomDesconto"};
    const std::vector<const char*> inteiros = {"Poltrona", "Semaforo_Id", "Viagem_Id", "Desconto_Id",
                                               "PassagemVendaCasada_Id", "Precificacao_Id"};
    const std::vector<const char*> valores = {
        "TarifaGravar", "Seguro", "TaxaEmbarque", "Pedagio", "Total", "TarifaReal", "TarifaPromocional",
        "IntermediacaoValor", "IntermediacaoPercentagem", "TaxaServicoValor", "TaxaServicoPercentagem",
        "DescontoValor", "DescontoPercentagem", "DescontoBeneficio", "DescontoRecurso", "DescontoEfetivo",
        "DescontoAutorizado", "DescontoLimite", "DescontoCupomDescontoValor", "DescontoLiquido",
        "Contrato_ValorAcrescimo", "Contrato_ValorDesconto", "TarifaPraticada"};
    for (const char* n : textos) campos.push_back(vendastest::CampoPacote(n, FieldType::String, 60));
    for (const char* n : inteiros) campos.push_back(vendastest::CampoPacote(n, FieldType::Integer));
    for (const char* n : valores) campos.push_back(vendastest::CampoPacote(n, FieldType::Currency));
    for (const char* n : {"DataHoraSaida", "DataHoraViagem"})
        campos.push_back(vendastest::CampoPacote(n, FieldType::DateTime));
    for (const char* n : {"eOperacaoSimultanea", "VendaCasada"})
        campos.push_back(vendastest::CampoPacote(n, FieldType::Boolean));
    auto p = std::make_shared<platform::DataPacket>(campos);
    for (int i = 0; i < linhas; ++i) {
        std::vector<Variant> row;
        for (const char* n : textos) {
            const std::string c = n;
            std::string v;
            if (c == "Sentido") v = "Ida";
            else if (c == "Bilhete_Empresa" || c == "Empresa_Codigo") v = empresa;
            else if (c == "Bilhete_Modelo") v = modelo;
            else if (c == "Bilhete_Serie") v = "1";
            else if (c == "Bilhete_Numero") v = std::to_string(numero());
            else if (c == "Categoria_Codigo") v = "01";
            else if (c == "Linha_Codigo") v = "4000";
            else if (c == "Origem_Codigo" || c == "Embarque_Codigo") v = "0001";
            else if (c == "Destino_Codigo" || c == "Desembarque_Codigo") v = "0120";
            else if (c == "Tipo") v = "1";
            else if (c == "Passageiro_Nome") v = passageiro;
            row.push_back(Variant(v));
        }
        for (const char* n : inteiros) {
            const std::string c = n;
            row.push_back(Variant(int64_t(c == "Poltrona" ? primeiraPoltrona + i : c == "Viagem_Id" ? partida.viagem : 0)));
        }
        for (const char* n : valores) {
            const std::string c = n;
            row.push_back(Variant(platform::Currency::FromPlainString(
                c == "TarifaGravar" || c == "Total" || c == "TarifaReal" ? "100" : "0")));
        }
        row.push_back(Variant(partida.saida));
        row.push_back(Variant(partida.saida));
        row.push_back(Variant(false));
        row.push_back(Variant(false));
        p->AppendRow(row);
    }
    return platform::rpc::PacketToJson(p);
}

}  // namespace velumar::bench
