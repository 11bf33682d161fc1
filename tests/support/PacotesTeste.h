// PacotesTeste: the packets a point-of-sale client sends to the seat confirmation: the
// priced-ticket packet with the client's columns (some left out on request) and the
// marked-seat packet of the seat map, filled row by row.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"

namespace vendastest {

// Builds two packets in memory, field list first and rows after. CampoPacote makes one field
// description, and both builders use it for their columns. PacotePassagem returns columns only,
// with those named by the caller left out, while PacoteMarcacao turns each Marcada into one row,
// matching values to columns by position. Both hand the packet over inside a Variant as a shared
// pointer to const, so whoever takes it out of the Variant reads it and does not add rows through
// that pointer.
inline platform::PacketField CampoPacote(const char* nome, platform::FieldType tipo, int tamanho = 0) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

// The client's priced-ticket packet, empty, without the columns named in Sem; DataVenda and
// Passageiro_Nome come required as the client defines them (unless Obrigatorios is false).
inline platform::Variant PacotePassagem(const std::set<std::string>& Sem = {}, bool Obrigatorios = true) {
    using platform::FieldType;
    const FieldType S = FieldType::String, I = FieldType::Integer, C = FieldType::Currency,
                    F = FieldType::Float, D = FieldType::DateTime, B = FieldType::Boolean;
    std::vector<platform::PacketField> campos;
    // Each column but the last two goes through here, so a name in Sem is left out wherever it is
    // listed. The comparison is exact: a name in Sem that matches no column changes nothing and
    // raises no error.
    auto add = [&](const char* n, FieldType t, int tam = 0) {
        if (!Sem.count(n)) campos.push_back(CampoPacote(n, t, tam));
    };
    // Types here belong to this packet and differ in places from those of Colunas in PacoteFast.h:
    // Bilhete_Numero and Contrato_ItinerarioID are integers here and strings there, and
    // SeguroViagem is an integer here and a currency there. Values made for one packet may not
    // suit the other.
    for (const char* n : {"Viagem_Id", "Poltrona", "Pessoa_Id", "Bilhete_Numero", "Precificacao_Id",
                          "ClasseTarifaria_Id", "SeguroViagem", "Desconto_Id", "ValorTotalPago",
                          "Contrato_ItinerarioID", "Semaforo_Id"})
        add(n, I);
    for (const char* n : {"Empresa_Codigo", "Linha_Codigo", "Linha_Descricao", "Prefixo", "Sentido",
                          "Categoria_Codigo", "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo",
                          "Desembarque_Codigo", "Origem_Nome", "Destino_Nome", "Embarque_Nome", "Desembarque_Nome",
                          "MotivoViagem", "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Passageiro_CPF",
                          "Passageiro_RG", "Passageiro_Telefone", "Passageiro_Celular", "Passageiro_Email",
                          "Passageiro_OrgaoExp", "Marcacao_Sentido", "ClasseTarifaria_Descricao",
                          "ClasseTarifaria_Tipo", "Tipo", "TarifaTipo", "RecursoTipo", "DescontoMsgPassagem"})
        add(n, S, 60);
    add("MemoriaDeCalculo", FieldType::Memo);
    // The percentages in this list are declared as currency too, like the amounts; only ICMS and
    // Outros below are floats.
    for (const char* n : {"TarifaPraticada", "TarifaPrecificada", "ClasseTarifaria_Percentual",
                          "ClasseTarifaria_ValorAcrescimo", "TarifaGravar", "DescontoAutorizado", "TarifaReal",
                          "TarifaPromocional", "DescontoValor", "DescontoPercentagem", "DescontoBeneficio",
                          "DescontoLiquido", "Seguro", "SeguroTemp", "Adicional", "AdicionalTemp", "TaxaEmbarque",
                          "TaxaEmbarqueTemp", "Pedagio", "PedagioTemp", "Balsa", "BalsaTemp",
                          "Contrato_ValorAcrescimo", "Contrato_ValorDesconto", "TarifaTela", "DescontoRecurso",
                          "DescontoEfetivo", "DescontoLimite", "TarifaPadrao"})
        add(n, C);
    add("ICMS", F);
    add("Outros", F);
    add("DataHoraSaida", D);
    add("DataHoraViagem", D);
    add("eOperacaoSimultanea", B);
    add("Registrada", B);
    // Added by hand because Required is set on the last field of the list. Had add skipped the
    // column, back() would be the one before it: with DataVenda in Sem, the flag would land on
    // Registrada.
    if (!Sem.count("DataVenda")) {
        campos.push_back(CampoPacote("DataVenda", D));
        campos.back().Required = Obrigatorios;
    }
    if (!Sem.count("Passageiro_Nome")) {
        campos.push_back(CampoPacote("Passageiro_Nome", S, 60));
        campos.back().Required = Obrigatorios;
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(
        std::make_shared<platform::DataPacket>(std::move(campos))));
}

// One marked seat as the seat map returns it.
struct Marcada {
    // The defaults describe a complete mark except for the stops, the times, Codigo, Serie and
    // Bilhete, which a case fills in when it needs them.
    std::string TipoMarcacao = "Nova";
    std::string Marcacao_Sentido = "Ida";
    // Two marks left at their defaults name the same seat, so a case with several seats has to
    // number them itself.
    int Poltrona = 1;
    int Viagem_Id = 0;
    std::string Empresa = "0001", Linha = "1000", LinhaDescricao = "Linha de demonstração", Prefixo = "P-1000";
    std::string Sentido = "Ida", Categoria = "01";
    std::string Origem, Destino, Embarque, Desembarque;
    platform::TDateTime Saida, Viagem;
    std::string Modelo = "BPR", Codigo, Serie;
    std::string Bilhete;
    int Semaforo_Id = 0;
};

// The rows come out in the order of linhas, with no sorting and no check for repeated seats; an
// empty list gives the columns alone.
inline platform::Variant PacoteMarcacao(const std::vector<Marcada>& linhas) {
    using platform::FieldType;
    using platform::Variant;
    // The order of these 21 columns is a contract with the AppendRow call below. Some names differ
    // from the members that feed them: Prefixo fills Linha_Prefixo and Saida fills DataHoraSaida.
    std::vector<platform::PacketField> campos = {
        CampoPacote("TipoMarcacao", FieldType::String, 8), CampoPacote("Marcacao_Sentido", FieldType::String, 5),
        CampoPacote("Poltrona", FieldType::Integer), CampoPacote("Viagem_Id", FieldType::Integer),
        CampoPacote("Empresa_Codigo", FieldType::String, 5), CampoPacote("Linha_Codigo", FieldType::String, 10),
        CampoPacote("Linha_Descricao", FieldType::String, 65), CampoPacote("Linha_Prefixo", FieldType::String, 15),
        CampoPacote("Sentido", FieldType::String, 5), CampoPacote("Categoria_Codigo", FieldType::String, 2),
        CampoPacote("Origem_Codigo", FieldType::String, 10), CampoPacote("Destino_Codigo", FieldType::String, 10),
        CampoPacote("Embarque_Codigo", FieldType::String, 10), CampoPacote("Desembarque_Codigo", FieldType::String, 10),
        CampoPacote("DataHoraSaida", FieldType::DateTime), CampoPacote("DataHoraViagem", FieldType::DateTime),
        CampoPacote("Modelo", FieldType::String, 10), CampoPacote("Codigo", FieldType::String, 5),
        CampoPacote("Serie", FieldType::String, 5), CampoPacote("Bilhete", FieldType::String, 10),
        CampoPacote("Semaforo_Id", FieldType::Integer)};
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    // Each value must stand at its column's position. Swapping neighbours of one type, such as
    // Origem and Destino, would still compile and put the stops in the wrong columns.
    for (const Marcada& m : linhas)
        p->AppendRow({Variant(m.TipoMarcacao), Variant(m.Marcacao_Sentido), Variant(int64_t(m.Poltrona)),
                      Variant(int64_t(m.Viagem_Id)), Variant(m.Empresa), Variant(m.Linha), Variant(m.LinhaDescricao),
                      Variant(m.Prefixo), Variant(m.Sentido), Variant(m.Categoria), Variant(m.Origem),
                      Variant(m.Destino), Variant(m.Embarque), Variant(m.Desembarque), Variant(m.Saida),
                      Variant(m.Viagem), Variant(m.Modelo), Variant(m.Codigo), Variant(m.Serie), Variant(m.Bilhete),
                      Variant(int64_t(m.Semaforo_Id))});
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

}  // namespace vendastest
