// PacoteVendaDemo: the packet the sale recording benchmarks send, priced rows (fare 100)
// of demo line 4000 from agency 0001 to 0120 on a departure of PartidaDemo.h; the pricing
// request of one of its seats and the recording's parameters a counter sends with them;
// and the removal of the tickets a benchmark recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "base/uCLPassagem.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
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

// The counter's pricing of `poltrona` on the departure (ConfirmarMarcacaoPoltronaPDV), from
// agency 0001 to 0120, on a paper form, for `sessao`.
inline boost::json::value PrecificacaoVendaDemo(const TPartidaDemo& partida, int poltrona, const TSessao& sessao) {
    THorarioConfirmarFastPrecificacao h;
    h.Agencia_Codigo = "0001";
    h.DataVenda = platform::Now();
    h.DataViagem = platform::DateOf(partida.saida);
    h.Origem_Codigo = h.Embarque_Codigo = "0001";
    h.Destino_Codigo = h.Desembarque_Codigo = "0120";
    h.Empresa_Codigo = "00001";
    h.Modelo_Codigo = "BPR";
    h.Serie_Codigo = "1";
    h.Bilhete_Inicial = 1000;
    h.TipoConfirmacao = tpVenda;
    h.PoltronaSelecionada = poltrona;
    h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = partida.saida;
    h.DadosHorario.Linha_Id = 4001;
    h.DadosHorario.Linha_Codigo = "4000";
    h.DadosHorario.Empresa_Codigo = "00001";
    h.DadosHorario.Sentido = "Ida";
    h.DadosHorario.Horario_Id = 4003;
    h.DadosHorario.Viagem_Id = int32_t(partida.viagem);
    h.DadosHorario.Categoria = "01";
    h.Sessao = sessao;
    return platform::rpc::TransferToJson(h);
}

// The recording's parameters of a counter at agency 0001 confirming into its operator's
// open confirmation sale (ConfirmarPassagem_v3).
inline boost::json::value ParametrosVendaDemo(const std::string& agenteSAT, int32_t funcionario, const TSessao& sessao) {
    uCLPassagem::TConfirmacaoParam p;
    p.Agencia_Codigo = "0001";
    p.Agente_CodigoSAT = agenteSAT;
    p.Funcionario_Id = funcionario;
    p.Usuario_Id = sessao.Usuario_Id;
    p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
    p.Sessao = sessao;
    return platform::rpc::TransferToJson(p);
}

// The session of a user at agency 0001.
inline TSessao SessaoDemo(int32_t usuario) {
    TSessao s;
    s.Usuario_Id = usuario;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    return s;
}

// Removes the tickets of company `empresa` a benchmark recorded, with their sale items,
// complements, history and form guards (the sales are the caller's to remove).
inline void RemoverBilhetesDemo(platform::Connection& db, const std::string& empresa) {
    const std::string chave = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "')";
    db.ExecSQL("DELETE FROM VRK.VendaItem WHERE MSGPA50_Id IN " + chave);
    db.ExecSQL("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + chave);
    db.ExecSQL("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'");
    db.ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "'");
    db.ExecSQL("DELETE FROM VRK.FormularioGuarda WHERE Codigo = '" + empresa + "'");
}

}  // namespace velumar::bench
