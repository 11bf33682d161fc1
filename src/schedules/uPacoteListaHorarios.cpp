// uPacoteListaHorarios: the one column table of the schedule list packet, which the list,
// its third version and the connection itineraries (both versions, and the legs without
// fares) answer each in a form of its own.
// Clients read these packets by column position as well as by name, so each form keeps
// its columns in the order and text sizes its clients have always received: a column
// whose place differs between forms stands once for each place, and a form takes the
// lines that name a size (or 1, a column other than text) for it.
#include "schedules/uSMHorariosPacote.h"

#include <vector>

namespace horariospacote {

namespace {

// Builds the column layout of a schedule list packet for one of five forms by filtering a single
// constant table. A row holds a name, a type and five numbers, one per form. PacoteListaHorarios
// picks the number at the form's position, skips the row when it is 0, and passes the remaining
// columns to TPacote in table order. The table does not change at run time, so the layout depends
// on the requested form alone. These short aliases keep the table rows narrow enough to compare by
// eye.
constexpr platform::FieldType kLAuto = platform::FieldType::AutoInc;
constexpr platform::FieldType kLInt = platform::FieldType::Integer;
// Not only fares use this type: KmTotal and Fidelidade_Percentual are declared with it too.
constexpr platform::FieldType kLCur = platform::FieldType::Currency;
// DataSaida is the only column of this type, and HoraSaida the only one of kLHora. DataViagem,
// HoraViagem and the other separate dates and times near the end of the table are kLDH despite
// their names, so check the row itself before relying on a column's type.
constexpr platform::FieldType kLData = platform::FieldType::Date;
constexpr platform::FieldType kLHora = platform::FieldType::Time;
constexpr platform::FieldType kLDH = platform::FieldType::DateTime;
// PacoteListaHorarios also compares against this alias to decide whether a row's number is a text
// size. A column of another type that needs a size would lose it there unless that comparison is
// extended.
constexpr platform::FieldType kLTxt = platform::FieldType::String;
constexpr platform::FieldType kLBool = platform::FieldType::Boolean;

// A column and, per form (in TFormaLista's order), 0 when the form lacks it, else its
// text size (1 for a column other than text).
struct TColunaLista {
    // A name may stand in several rows, but at most one of them may be non-zero for a given form,
    // or that packet would carry the name twice. TipoVeiculo_Id shows the pattern: {0, 0, 1, 1, 1}
    // before ReceitaTotal and {1, 1, 0, 0, 0} after ReceitaKm, so each form takes it exactly once.
    const char* Nome;
    // One type serves all five forms of a row. A form needing another type for the same name would
    // need a row of its own, with 0 in that form's place in the existing row.
    platform::FieldType Tipo;
    // For Linha_Descricao, {100, 65, 65, 65, 65} means 100 characters in the first form and 65 in
    // the others. A sixth form needs a longer array and a sixth number in each row: C++ fills
    // omitted numbers with 0, so a forgotten one compiles and silently leaves the column out of
    // that form.
    int Forma[5];
};

// clang-format off
const TColunaLista kColunasLista[] = {
    {"Ordem", kLAuto, {0, 0, 1, 1, 1}},
    {"Horario_Id", kLInt, {1, 1, 1, 1, 1}},
    {"Viagem_Id", kLInt, {1, 1, 1, 1, 1}},
    {"Conexao_Id", kLInt, {1, 1, 1, 1, 1}},
    {"DataSaida", kLData, {0, 0, 1, 1, 1}},
    {"HoraSaida", kLHora, {0, 0, 1, 1, 1}},
    {"DataHoraSaida", kLDH, {1, 1, 1, 1, 1}},
    {"DataHoraInicial", kLDH, {1, 1, 1, 1, 1}},
    {"DataHoraViagem", kLDH, {1, 1, 1, 1, 1}},
    {"Tipo", kLTxt, {12, 12, 12, 12, 12}},
    {"Linha_Id", kLInt, {1, 1, 1, 1, 1}},
    {"Linha_Codigo", kLTxt, {5, 5, 5, 5, 5}},
    {"Linha_Descricao", kLTxt, {100, 65, 65, 65, 65}},
    {"Linha_Prefixo", kLTxt, {15, 15, 15, 15, 15}},
    {"Descricao", kLTxt, {100, 65, 65, 65, 65}},
    {"Sentido", kLTxt, {5, 5, 5, 5, 5}},
    {"TarifaVisualizar", kLTxt, {35, 0, 0, 0, 0}},
    {"Empresa_Codigo", kLTxt, {0, 5, 0, 0, 5}},
    {"Empresa_Nome", kLTxt, {0, 50, 0, 0, 50}},
    {"Tarifa", kLCur, {1, 1, 1, 1, 0}},
    {"TarifaVisualizar", kLTxt, {0, 0, 50, 0, 0}},
    {"TarifaMax", kLCur, {1, 1, 1, 0, 0}},
    {"TarifaPrecificada", kLCur, {0, 0, 0, 1, 0}},
    {"TarifaVisualizar", kLTxt, {0, 20, 0, 50, 0}},
    {"TarifaPromocional", kLInt, {1, 1, 1, 0, 0}},
    {"TarifaPromocionalMsgVigencia", kLTxt, {170, 170, 170, 0, 0}},
    {"ListaDescontoPoltrona", kLTxt, {2000, 700, 2000, 0, 0}},
    {"ListaTarifaPoltrona", kLTxt, {2000, 0, 2000, 0, 0}},
    {"Empresa_Codigo", kLTxt, {5, 0, 5, 5, 0}},
    {"Empresa_Nome", kLTxt, {50, 0, 50, 50, 0}},
    {"CategVisualizar", kLTxt, {100, 0, 0, 0, 0}},
    {"CategoriaSAT_Lista", kLTxt, {100, 100, 100, 100, 0}},
    {"Categoria_DescricaoReduzida_Lista", kLTxt, {100, 0, 100, 100, 0}},
    {"CategVisualizar", kLTxt, {0, 100, 100, 100, 0}},
    {"Categoria_Codigo", kLTxt, {2, 2, 2, 2, 2}},
    {"Categoria_Descricao", kLTxt, {15, 15, 15, 15, 0}},
    {"Categoria_DescricaoReduzida", kLTxt, {5, 0, 5, 5, 0}},
    {"ListaTarifaCategoria", kLTxt, {0, 0, 0, 50, 0}},
    {"Categoria_Id", kLInt, {0, 0, 1, 1, 0}},
    {"DataHoraChegada", kLDH, {1, 1, 1, 1, 1}},
    {"TempoViagem", kLInt, {1, 1, 1, 1, 1}},
    {"TipoVeiculo_Id", kLInt, {0, 0, 1, 1, 1}},
    {"ReceitaTotal", kLCur, {1, 1, 1, 1, 1}},
    {"ReceitaEncomendas", kLCur, {1, 1, 0, 0, 0}},
    {"KmTotal", kLCur, {1, 1, 1, 1, 1}},
    {"ReceitaKm", kLCur, {1, 1, 1, 1, 1}},
    {"TipoVeiculo_Id", kLInt, {1, 1, 0, 0, 0}},
    {"Origem_Codigo", kLTxt, {0, 0, 4, 4, 4}},
    {"Destino_Codigo", kLTxt, {0, 0, 4, 4, 4}},
    {"Embarque_Codigo", kLTxt, {0, 0, 4, 4, 4}},
    {"Desembarque_Codigo", kLTxt, {0, 0, 4, 4, 4}},
    {"PoltronaEspecialJovem", kLInt, {1, 1, 1, 1, 1}},
    {"PoltronaEspecialIdoso", kLInt, {1, 1, 1, 1, 1}},
    {"PoltronaEspecialIdosoParcial", kLInt, {1, 1, 1, 1, 1}},
    {"PoltronaEspecialDeficiente", kLInt, {1, 1, 1, 1, 0}},
    {"PoltronaEspecialAcaoPromo", kLInt, {1, 1, 1, 1, 0}},
    {"PoltronaEspecialEspacoMulher", kLInt, {1, 1, 1, 1, 1}},
    {"PoltronaEspecialDeficiente", kLInt, {0, 0, 0, 0, 1}},
    {"PoltronaEspecialJovemIdent", kLTxt, {100, 100, 100, 100, 100}},
    {"PoltronaEspecialIdosoIdent", kLTxt, {100, 100, 100, 100, 100}},
    {"PoltronaEspecialIdosoParcialIdent", kLTxt, {100, 100, 100, 100, 100}},
    {"PoltronaEspecialDeficienteIdent", kLTxt, {100, 100, 100, 100, 100}},
    {"PoltronaEspecialAcaoPromoIdent", kLTxt, {100, 100, 0, 0, 0}},
    {"PoltronaEspecialEspacoMulherIdent", kLTxt, {100, 100, 100, 100, 0}},
    {"PoltronaEspecialAcaoPromoIdent", kLTxt, {0, 0, 100, 100, 0}},
    {"Tarifa", kLCur, {0, 0, 0, 0, 1}},
    {"Poltronas", kLTxt, {0, 0, 1000, 1000, 1000}},
    {"Viagem_Situacao", kLTxt, {10, 10, 10, 0, 0}},
    {"Viagem_TipoBloqueio", kLTxt, {10, 10, 10, 0, 0}},
    {"Viagem_Restricao", kLTxt, {60, 60, 60, 0, 0}},
    {"Horario_Paralisado", kLBool, {1, 1, 1, 0, 0}},
    {"DataViagem", kLDH, {1, 1, 1, 0, 0}},
    {"HoraViagem", kLDH, {1, 1, 1, 0, 0}},
    {"DataChegada", kLDH, {1, 1, 1, 0, 0}},
    {"HoraChegada", kLDH, {1, 1, 1, 0, 0}},
    {"DataSaidaRef", kLDH, {1, 1, 1, 0, 0}},
    {"HoraSaidaRef", kLDH, {1, 1, 1, 0, 0}},
    {"DataSaidaInicial", kLDH, {1, 1, 1, 0, 0}},
    {"HoraSaidaInicial", kLDH, {1, 1, 1, 0, 0}},
    {"Linha_Recurso", kLInt, {1, 1, 1, 0, 0}},
    {"Linha_Tipo", kLTxt, {20, 20, 20, 0, 0}},
    {"TipoVeiculo_DescEmpresa", kLTxt, {65, 65, 65, 0, 0}},
    {"TarifaBase", kLCur, {1, 0, 1, 0, 0}},
    {"TarifaPrecificada", kLCur, {1, 0, 1, 0, 0}},
    {"Adicionais", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoApOtimo", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoApBom", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoApMedio", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoApMinimo", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoApNenhum", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoEspacoPanoramico", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoEspacoConfort", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoEspacoEconomico", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoEspacoMulher", kLCur, {1, 0, 1, 0, 0}},
    {"PrecoEspacoNenhum", kLCur, {1, 0, 1, 0, 0}},
    {"ListaAcrescimoDescontoPoltronaPrecificacao", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaTarifaCategoria", kLTxt, {50, 0, 50, 0, 0}},
    {"Precificacao_Id", kLInt, {1, 0, 1, 0, 0}},
    {"ListaPrecoEspacoNenhum", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoEspacoPanoramico", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoEspacoConfort", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoEspacoEconomico", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoEspacoMulher", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoApOtimo", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoApBom", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoApMedio", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoApMinimo", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecoApNenhum", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaTarifaPrecificada", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaIdPrecificacao", kLTxt, {100, 0, 100, 0, 0}},
    {"ListaAdicionaisCategoria", kLTxt, {100, 0, 100, 0, 0}},
    {"ListaTarifaPrecificadaPorCategoria", kLTxt, {100, 0, 100, 0, 0}},
    {"ListaPoltrona", kLTxt, {2000, 0, 2000, 0, 0}},
    {"ListaPrecificacaoZozidIdoz", kLTxt, {2000, 0, 2000, 0, 0}},
    {"Fidelidade_Id", kLInt, {1, 0, 1, 0, 0}},
    {"Fidelidade_Descricao", kLTxt, {40, 0, 40, 0, 0}},
    {"Fidelidade_Percentual", kLCur, {1, 0, 1, 0, 0}},
    {"Fidelidade_TarifaVisualizar", kLTxt, {30, 0, 30, 0, 0}},
    {"Fidelidade_VendaEmAberto", kLBool, {1, 0, 1, 0, 0}},
    {"Fidelidade_VendaAntecipada", kLBool, {1, 0, 1, 0, 0}},
    {"Fidelidade_Ativo", kLBool, {1, 0, 1, 0, 0}},
    {"DescontoForma_FidelidadeComPix", kLTxt, {30, 0, 30, 0, 0}},
    {"DescontoForma_Pix", kLTxt, {30, 0, 30, 0, 0}},
    {"CashBack_Ativo", kLBool, {1, 0, 1, 0, 0}},
    {"CashBack_Id", kLInt, {1, 0, 1, 0, 0}},
    {"CashBack_Tipo", kLTxt, {20, 0, 20, 0, 0}},
    {"CashBack_Descricao", kLTxt, {50, 0, 50, 0, 0}},
    {"CashBack_Valor", kLCur, {1, 0, 1, 0, 0}},
    {"CashBack_VendaEmAberto", kLBool, {1, 0, 1, 0, 0}},
    {"ClasseTarifaria_Id", kLInt, {1, 0, 1, 1, 0}},
    {"ClasseTarifaria_Descricao", kLTxt, {50, 0, 50, 50, 0}},
    {"ClasseTarifaria_PercentualLight", kLCur, {1, 0, 1, 1, 0}},
    {"ClasseTarifaria_PercentualStandard", kLCur, {1, 0, 1, 1, 0}},
    {"ClasseTarifaria_PercentualPremium", kLCur, {1, 0, 1, 1, 0}},
    {"Horario_OperacaoSimultanea", kLBool, {1, 0, 1, 0, 0}},
};
// clang-format on

}  // namespace

// The selected number does two jobs: above 0 it admits the column, and for text it is also the
// size. Other types pass size 0, since their 1 only marks presence. In the first form, Tipo goes
// in with size 12 and Horario_Id with size 0.
TPacote PacoteListaHorarios(TFormaLista forma) {
    // The enumerator's value is used directly as the index into Forma, so the values must run from
    // 0 to 4 in the same order as the numbers in the rows. Reordering the enumerators would give
    // clients another form's layout without a compile error.
    const int f = static_cast<int>(forma);
    std::vector<TColuna> colunas;
    // Table order becomes packet order, so moving a row shifts positions in each form that
    // includes it. With index 1, Ordem, DataSaida and HoraSaida are skipped and DataHoraSaida is
    // the fourth column; with index 2 all three are kept and it is the seventh. Add or move rows
    // only with each affected form's positions in mind.
    for (const TColunaLista& c : kColunasLista)
        if (c.Forma[f] > 0) colunas.push_back({c.Nome, c.Tipo, c.Tipo == kLTxt ? c.Forma[f] : 0});
    // The vector ends with this call, so the packet must not refer to it afterwards. The column
    // names come from string literals, which last for the whole program.
    return TPacote(colunas);
}

}  // namespace horariospacote
