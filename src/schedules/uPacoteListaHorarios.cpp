// uPacoteListaHorarios: the one column table of the schedule list packet, which the list,
// its third version and the second connection itinerary answer each in a form of its own.
// Clients read these packets by column position as well as by name, so each form keeps
// its columns in the order and text sizes its clients have always received: a column
// whose place differs between forms stands once for each place, and a form takes the
// lines that name a size (or 1, a column other than text) for it.
#include "schedules/uSMHorariosPacote.h"

#include <vector>

namespace horariospacote {

namespace {

constexpr platform::FieldType kLAuto = platform::FieldType::AutoInc;
constexpr platform::FieldType kLInt = platform::FieldType::Integer;
constexpr platform::FieldType kLCur = platform::FieldType::Currency;
constexpr platform::FieldType kLData = platform::FieldType::Date;
constexpr platform::FieldType kLHora = platform::FieldType::Time;
constexpr platform::FieldType kLDH = platform::FieldType::DateTime;
constexpr platform::FieldType kLTxt = platform::FieldType::String;
constexpr platform::FieldType kLBool = platform::FieldType::Boolean;

// A column and, per form (the list, the third version, the connection itinerary), 0 when
// the form lacks it, else its text size (1 for a column other than text).
struct TColunaLista {
    const char* Nome;
    platform::FieldType Tipo;
    int Forma[3];
};

// clang-format off
const TColunaLista kColunasLista[] = {
    {"Ordem", kLAuto, {0, 0, 1}},
    {"Horario_Id", kLInt, {1, 1, 1}},
    {"Viagem_Id", kLInt, {1, 1, 1}},
    {"Conexao_Id", kLInt, {1, 1, 1}},
    {"DataSaida", kLData, {0, 0, 1}},
    {"HoraSaida", kLHora, {0, 0, 1}},
    {"DataHoraSaida", kLDH, {1, 1, 1}},
    {"DataHoraInicial", kLDH, {1, 1, 1}},
    {"DataHoraViagem", kLDH, {1, 1, 1}},
    {"Tipo", kLTxt, {12, 12, 12}},
    {"Linha_Id", kLInt, {1, 1, 1}},
    {"Linha_Codigo", kLTxt, {5, 5, 5}},
    {"Linha_Descricao", kLTxt, {100, 65, 65}},
    {"Linha_Prefixo", kLTxt, {15, 15, 15}},
    {"Descricao", kLTxt, {100, 65, 65}},
    {"Sentido", kLTxt, {5, 5, 5}},
    {"TarifaVisualizar", kLTxt, {35, 0, 0}},
    {"Empresa_Codigo", kLTxt, {0, 5, 0}},
    {"Empresa_Nome", kLTxt, {0, 50, 0}},
    {"Tarifa", kLCur, {1, 1, 1}},
    {"TarifaVisualizar", kLTxt, {0, 0, 50}},
    {"TarifaMax", kLCur, {1, 1, 1}},
    {"TarifaVisualizar", kLTxt, {0, 20, 0}},
    {"TarifaPromocional", kLInt, {1, 1, 1}},
    {"TarifaPromocionalMsgVigencia", kLTxt, {170, 170, 170}},
    {"ListaDescontoPoltrona", kLTxt, {2000, 700, 2000}},
    {"ListaTarifaPoltrona", kLTxt, {2000, 0, 2000}},
    {"Empresa_Codigo", kLTxt, {5, 0, 5}},
    {"Empresa_Nome", kLTxt, {50, 0, 50}},
    {"CategVisualizar", kLTxt, {100, 0, 0}},
    {"CategoriaSAT_Lista", kLTxt, {100, 100, 100}},
    {"Categoria_DescricaoReduzida_Lista", kLTxt, {100, 0, 100}},
    {"CategVisualizar", kLTxt, {0, 100, 100}},
    {"Categoria_Codigo", kLTxt, {2, 2, 2}},
    {"Categoria_Descricao", kLTxt, {15, 15, 15}},
    {"Categoria_DescricaoReduzida", kLTxt, {5, 0, 5}},
    {"Categoria_Id", kLInt, {0, 0, 1}},
    {"DataHoraChegada", kLDH, {1, 1, 1}},
    {"TempoViagem", kLInt, {1, 1, 1}},
    {"TipoVeiculo_Id", kLInt, {0, 0, 1}},
    {"ReceitaTotal", kLCur, {1, 1, 1}},
    {"ReceitaEncomendas", kLCur, {1, 1, 0}},
    {"KmTotal", kLCur, {1, 1, 1}},
    {"ReceitaKm", kLCur, {1, 1, 1}},
    {"TipoVeiculo_Id", kLInt, {1, 1, 0}},
    {"Origem_Codigo", kLTxt, {0, 0, 4}},
    {"Destino_Codigo", kLTxt, {0, 0, 4}},
    {"Embarque_Codigo", kLTxt, {0, 0, 4}},
    {"Desembarque_Codigo", kLTxt, {0, 0, 4}},
    {"PoltronaEspecialJovem", kLInt, {1, 1, 1}},
    {"PoltronaEspecialIdoso", kLInt, {1, 1, 1}},
    {"PoltronaEspecialIdosoParcial", kLInt, {1, 1, 1}},
    {"PoltronaEspecialDeficiente", kLInt, {1, 1, 1}},
    {"PoltronaEspecialAcaoPromo", kLInt, {1, 1, 1}},
    {"PoltronaEspecialEspacoMulher", kLInt, {1, 1, 1}},
    {"PoltronaEspecialJovemIdent", kLTxt, {100, 100, 100}},
    {"PoltronaEspecialIdosoIdent", kLTxt, {100, 100, 100}},
    {"PoltronaEspecialIdosoParcialIdent", kLTxt, {100, 100, 100}},
    {"PoltronaEspecialDeficienteIdent", kLTxt, {100, 100, 100}},
    {"PoltronaEspecialAcaoPromoIdent", kLTxt, {100, 100, 0}},
    {"PoltronaEspecialEspacoMulherIdent", kLTxt, {100, 100, 100}},
    {"PoltronaEspecialAcaoPromoIdent", kLTxt, {0, 0, 100}},
    {"Poltronas", kLTxt, {0, 0, 1000}},
    {"Viagem_Situacao", kLTxt, {10, 10, 10}},
    {"Viagem_TipoBloqueio", kLTxt, {10, 10, 10}},
    {"Viagem_Restricao", kLTxt, {60, 60, 60}},
    {"Horario_Paralisado", kLBool, {1, 1, 1}},
    {"DataViagem", kLDH, {1, 1, 1}},
    {"HoraViagem", kLDH, {1, 1, 1}},
    {"DataChegada", kLDH, {1, 1, 1}},
    {"HoraChegada", kLDH, {1, 1, 1}},
    {"DataSaidaRef", kLDH, {1, 1, 1}},
    {"HoraSaidaRef", kLDH, {1, 1, 1}},
    {"DataSaidaInicial", kLDH, {1, 1, 1}},
    {"HoraSaidaInicial", kLDH, {1, 1, 1}},
    {"Linha_Recurso", kLInt, {1, 1, 1}},
    {"Linha_Tipo", kLTxt, {20, 20, 20}},
    {"TipoVeiculo_DescEmpresa", kLTxt, {65, 65, 65}},
    {"TarifaBase", kLCur, {1, 0, 1}},
    {"TarifaPrecificada", kLCur, {1, 0, 1}},
    {"Adicionais", kLCur, {1, 0, 1}},
    {"PrecoApOtimo", kLCur, {1, 0, 1}},
    {"PrecoApBom", kLCur, {1, 0, 1}},
    {"PrecoApMedio", kLCur, {1, 0, 1}},
    {"PrecoApMinimo", kLCur, {1, 0, 1}},
    {"PrecoApNenhum", kLCur, {1, 0, 1}},
    {"PrecoEspacoPanoramico", kLCur, {1, 0, 1}},
    {"PrecoEspacoConfort", kLCur, {1, 0, 1}},
    {"PrecoEspacoEconomico", kLCur, {1, 0, 1}},
    {"PrecoEspacoMulher", kLCur, {1, 0, 1}},
    {"PrecoEspacoNenhum", kLCur, {1, 0, 1}},
    {"ListaAcrescimoDescontoPoltronaPrecificacao", kLTxt, {2000, 0, 2000}},
    {"ListaTarifaCategoria", kLTxt, {50, 0, 50}},
    {"Precificacao_Id", kLInt, {1, 0, 1}},
    {"ListaPrecoEspacoNenhum", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoEspacoPanoramico", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoEspacoConfort", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoEspacoEconomico", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoEspacoMulher", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoApOtimo", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoApBom", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoApMedio", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoApMinimo", kLTxt, {2000, 0, 2000}},
    {"ListaPrecoApNenhum", kLTxt, {2000, 0, 2000}},
    {"ListaTarifaPrecificada", kLTxt, {2000, 0, 2000}},
    {"ListaIdPrecificacao", kLTxt, {100, 0, 100}},
    {"ListaAdicionaisCategoria", kLTxt, {100, 0, 100}},
    {"ListaTarifaPrecificadaPorCategoria", kLTxt, {100, 0, 100}},
    {"ListaPoltrona", kLTxt, {2000, 0, 2000}},
    {"ListaPrecificacaoZozidIdoz", kLTxt, {2000, 0, 2000}},
    {"Fidelidade_Id", kLInt, {1, 0, 1}},
    {"Fidelidade_Descricao", kLTxt, {40, 0, 40}},
    {"Fidelidade_Percentual", kLCur, {1, 0, 1}},
    {"Fidelidade_TarifaVisualizar", kLTxt, {30, 0, 30}},
    {"Fidelidade_VendaEmAberto", kLBool, {1, 0, 1}},
    {"Fidelidade_VendaAntecipada", kLBool, {1, 0, 1}},
    {"Fidelidade_Ativo", kLBool, {1, 0, 1}},
    {"DescontoForma_FidelidadeComPix", kLTxt, {30, 0, 30}},
    {"DescontoForma_Pix", kLTxt, {30, 0, 30}},
    {"CashBack_Ativo", kLBool, {1, 0, 1}},
    {"CashBack_Id", kLInt, {1, 0, 1}},
    {"CashBack_Tipo", kLTxt, {20, 0, 20}},
    {"CashBack_Descricao", kLTxt, {50, 0, 50}},
    {"CashBack_Valor", kLCur, {1, 0, 1}},
    {"CashBack_VendaEmAberto", kLBool, {1, 0, 1}},
    {"ClasseTarifaria_Id", kLInt, {1, 0, 1}},
    {"ClasseTarifaria_Descricao", kLTxt, {50, 0, 50}},
    {"ClasseTarifaria_PercentualLight", kLCur, {1, 0, 1}},
    {"ClasseTarifaria_PercentualStandard", kLCur, {1, 0, 1}},
    {"ClasseTarifaria_PercentualPremium", kLCur, {1, 0, 1}},
    {"Horario_OperacaoSimultanea", kLBool, {1, 0, 1}},
};
// clang-format on

}  // namespace

TPacote PacoteListaHorarios(TFormaLista forma) {
    const int f = static_cast<int>(forma);
    std::vector<TColuna> colunas;
    for (const TColunaLista& c : kColunasLista)
        if (c.Forma[f] > 0) colunas.push_back({c.Nome, c.Tipo, c.Tipo == kLTxt ? c.Forma[f] : 0});
    return TPacote(colunas);
}

}  // namespace horariospacote
