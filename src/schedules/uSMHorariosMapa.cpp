// uSMHorariosMapa: the seat-map packets of the schedule module (see uSMHorarios.h). Six
// versions of one operation run the session's seat-map model and turn it into packets:
// the floor grids, the seat states, the markings (with running counts of the special
// tickets and the discount rows of the client's list), and per version the seat-space
// prices, the marked and offered seats per ticket type and the schedule's benefit
// multiplier. Each version keeps its own columns; the column order is the client's
// interface. Packets are built in memory and handed back only when the whole call
// succeeded; the seat spaces come from a private pricing module of the session. Within one call a stop's name and a ticket type's description are looked up
// once per code.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uPrecificacaoRegras.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"

using platform::Currency;
using platform::DataPacket;
using platform::FieldType;
using platform::PacketField;
using platform::TDateTime;
using platform::Variant;

// Ties each published operation name to its method and to the parameter names callers use. The
// names in each list stand in the same order as the parameters in the method's signature, so
// moving a parameter in one place means moving it in the other too.
void TSMHorarios::PublishMapa(platform::rpc::MethodTable<TSMHorarios>& t) {
    using platform::rpc::Out;
    t.Publish("CarregarMapaPoltrona", &TSMHorarios::CarregarMapaPoltrona,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pHorario_Id", "pViagem_Id", "pDataSaida",
               "pEmbarque", "pDesembarque", "pAgencia", "pPassagem_Id", "pMapaPoltrona_Id",
               "pListaDescontoPoltrona"}).Reads();
    t.Publish("CarregarMapaPoltronaNew", &TSMHorarios::CarregarMapaPoltronaNew,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pHorario_Id", "pViagem_Id", "pDataSaida",
               "pEmbarque", "pDesembarque", "pAgencia", "pPassagem_Id", "pMapaPoltrona_Id",
               "pListaDescontoPoltrona"}).Reads();
    t.Publish("CarregarMapaPoltronaPrecificacao", &TSMHorarios::CarregarMapaPoltronaPrecificacao,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pcdsEspaco", "pHorario_Id", "pViagem_Id",
               "pDataSaida", "pEmbarque", "pDesembarque", "pAgencia", "pPassagem_Id", "pMapaPoltrona_Id",
               "pListaDescontoPoltrona"}).Reads();
    t.Publish("CarregarMapaPoltronaPrecificacao_v2", &TSMHorarios::CarregarMapaPoltronaPrecificacao_v2,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pcdsEspaco", "pHorario_Id", "pViagem_Id",
               "pDataSaida", "pDataViagemFiltro", "pEmbarque", "pDesembarque", "pAgencia", "pPassagem_Id",
               "pMapaPoltrona_Id", "pListaDescontoPoltrona"}).Reads();
    // The multiplier is the one parameter wrapped in Out here. ExecutarMapa writes it before the
    // packets are built, so it has a value, 1 by default, even when the call stops early because
    // both ids are zero.
    t.Publish("CarregarMapaPoltronaOperacaoSimultanea", &TSMHorarios::CarregarMapaPoltronaOperacaoSimultanea,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pcdsEspaco", "pHorario_Id", "pViagem_Id",
               "pDataSaida", "pDataViagemFiltro", "pEmbarque", "pDesembarque", "pAgencia", "eOperacaoSimultanea",
               "pPassagem_Id", "pMapaPoltrona_Id", "pListaDescontoPoltrona", Out("iMultiplicadorBeneficioHorario")})
        .Reads();
    t.Publish("CarregarMapaPoltrona_V2", &TSMHorarios::CarregarMapaPoltrona_V2,
              {"pcds1", "pcds2", "pcdsMarcacao", "pcdsSituacao", "pHorario_Id", "pViagem_Id", "pDataSaida",
               "pEmbarque", "pDesembarque", "pAgencia", "pPassagem_Id", "pMapaPoltrona_Id", "pListaDescontoPoltrona",
               "pcdsMarcada"}).Reads();
}

namespace {

// Picks the marking layout in LayoutMarcacao and switches a few rules inside ExecutarMapa. A new
// value needs its own case in LayoutMarcacao: the switch has no default, so the layout would come
// back empty, every marking value would be dropped without a sound, and the final sort would throw
// when it asks for the Poltrona column.
enum class Versao { Base, New, Precificacao, Precificacao_v2, OperacaoSimultanea, V2 };

// The size given here is a working limit and not just a description of the column: Linhas::Por
// cuts each text to it before storing it.
PacketField Texto(const char* nome, int tamanho) {
    PacketField f;
    f.Name = nome;
    f.Type = FieldType::String;
    f.Size = tamanho;
    return f;
}
PacketField Campo(const char* nome, FieldType tipo) {
    PacketField f;
    f.Name = nome;
    f.Type = tipo;
    return f;
}

// The markings columns in the base order; the other layouts are picked from them.
const std::vector<PacketField>& ColunasBase() {
    // Built once, on first use, and shared by all later calls. The numbers at the side are the
    // 1-based positions that the range calls in LayoutMarcacao rely on, so a column inserted or
    // removed in the middle shifts every range behind it and changes the packets of several
    // versions at once. New columns disturb least at the end.
    static const std::vector<PacketField> c = {
        Campo("Ordenacao", FieldType::Integer),           // 1
        Texto("TipoMarcacao", 8),
        Texto("TipoBilhete", 2),
        Texto("TipoBilhete_Descricao", 50),
        Texto("Passageiro_Nome", 100),                    // 5
        Texto("Passageiro_Telefone", 12),
        Texto("Passageiro_Identidade", 15),
        Texto("Passageiro_OrgaoExpedidor", 6),
        Texto("Empresa_Codigo", 5),
        Texto("Linha_Codigo", 5),                         // 10
        Texto("Linha_Descricao", 65),
        Texto("Linha_Prefixo", 15),
        Texto("Categoria_Codigo", 2),
        Campo("Categoria_Id", FieldType::Integer),
        Texto("Sentido", 5),                              // 15
        Campo("Viagem_Id", FieldType::Integer),
        Campo("DataHoraSaida", FieldType::DateTime),
        Campo("DataHoraViagem", FieldType::DateTime),
        Campo("Poltrona", FieldType::Integer),
        Texto("Poltrona_Situacao", 20),                   // 20
        Texto("Origem_Codigo", 4),
        Texto("Destino_Codigo", 4),
        Texto("Embarque_Codigo", 4),
        Texto("Embarque_Nome", 30),
        Texto("Desembarque_Codigo", 4),                   // 25
        Texto("Desembarque_Nome", 30),
        Texto("Agencia_Codigo", 4),
        Texto("Agencia_Nome", 30),
        Texto("Codigo", 5),
        Texto("Modelo", 10),                              // 30
        Texto("Serie", 5),
        Texto("Bilhete", 10),
        Campo("ExpiraReserva", FieldType::DateTime),
        Campo("Semaforo_Id", FieldType::Integer),
        Texto("Marcacao_Sentido", 5),                     // 35
        Texto("PoltronaTarifaDesconto", 16),
        Texto("PoltronaEspecialJovem", 15),
        Texto("PoltronaEspecialIdoso", 15),
        Texto("PoltronaEspecialIdosoParcial", 15),
        Texto("PoltronaEspecialMilitar", 15),             // 40
        Texto("PoltronaEspecialDeficiente", 15),
        Texto("PoltronaEspecialEspacoMulher", 15),
        Texto("PoltronaEspecialAcaoPromo", 15),
        Campo("QtdPoltronaMarcadaJovem", FieldType::Integer),
        Campo("QtdPoltronaMarcadaJovemParcial", FieldType::Integer),      // 45
        Campo("QtdPoltronaMarcadaEstudanteParcial", FieldType::Integer),
        Campo("QtdPoltronaMarcadaIdoso", FieldType::Integer),
        Campo("QtdPoltronaMarcadaMilitar", FieldType::Integer),
        Campo("QtdPoltronaMarcadaDeficiente", FieldType::Integer),
        Campo("QtdPoltronaMarcadaEspacoMulher", FieldType::Integer),      // 50
        Campo("QtdPoltronaMarcadaIdosoParcial", FieldType::Integer),
        Campo("QtdPoltronaMarcadaAcaoPromo", FieldType::Integer),
        Texto("Passageiro_RG", 20),                                        // 53
    };
    return c;
}

// Base columns first..last (1-based, inclusive) appended to a layout.
void Base(std::vector<PacketField>& l, int primeira, int ultima) {
    // Positions are not checked against the table, so both ends must lie within 1 to 53. For
    // example, 36 to 53 appends 18 columns, from PoltronaTarifaDesconto to Passageiro_RG.
    for (int i = primeira; i <= ultima; ++i) l.push_back(ColunasBase()[size_t(i - 1)]);
}
void Base(std::vector<PacketField>& l, std::initializer_list<const char*> nomes) {
    // The names drive the outer loop, so columns land in the order the caller lists them and not
    // in base order. A name that matches no base column adds nothing and raises no error, so a
    // typing mistake here shows up only as a missing column.
    for (const char* n : nomes)
        for (const PacketField& f : ColunasBase())
            if (f.Name == n) l.push_back(f);
}

// Builds the column list of one version, mixing base ranges, base columns picked by name and
// columns that exist in that version alone. Clients read the result by its order, so a change
// inside one case changes that version's interface.
std::vector<PacketField> LayoutMarcacao(Versao v) {
    std::vector<PacketField> l;
    switch (v) {
    case Versao::Base:
        Base(l, 1, 53);
        break;
    case Versao::Precificacao:
        // The fare column goes between base columns 35 and 36, which gives 54 columns instead of
        // 53. The rest matches the Base layout.
        Base(l, 1, 35);
        l.push_back(Campo("Tarifa", FieldType::Currency));
        Base(l, 36, 53);
        break;
    case Versao::New:
        // This layout leaves out TipoBilhete and TipoBilhete_Descricao, which makes ExecutarMapa
        // skip the description lookup for its markings. The range 9 to 36 already brings
        // PoltronaTarifaDesconto, so the list after it starts with the special-seat columns.
        Base(l, {"Ordenacao", "TipoMarcacao", "Passageiro_Nome", "Passageiro_Telefone", "Passageiro_Identidade",
                 "Passageiro_OrgaoExpedidor"});
        Base(l, 9, 36);
        Base(l, {"PoltronaEspecialJovem", "PoltronaEspecialIdoso", "PoltronaEspecialIdosoParcial",
                 "PoltronaEspecialMilitar", "PoltronaEspecialDeficiente", "PoltronaEspecialEspacoMulher",
                 "QtdPoltronaMarcadaJovem", "QtdPoltronaMarcadaIdoso", "QtdPoltronaMarcadaMilitar",
                 "QtdPoltronaMarcadaDeficiente", "QtdPoltronaMarcadaEspacoMulher", "QtdPoltronaMarcadaIdosoParcial",
                 "QtdPoltronaMarcadaEstudanteParcial", "Passageiro_RG"});
        break;
    case Versao::Precificacao_v2:
    case Versao::OperacaoSimultanea:
        Base(l, {"TipoMarcacao", "TipoBilhete", "TipoBilhete_Descricao", "Ordenacao", "Passageiro_Identidade",
                 "Passageiro_OrgaoExpedidor"});
        // The passenger columns pushed directly here are not in the base table. ExecutarMapa
        // writes no value to them, so they reach the client as nulls; they are present because the
        // column order requires them.
        l.push_back(Campo("Passageiro_Reserva", FieldType::Boolean));
        l.push_back(Texto("Passageiro_CPF", 14));
        Base(l, {"Passageiro_Nome"});
        l.push_back(Texto("Passageiro_OrgaoExp", 6));
        Base(l, {"Passageiro_RG"});
        l.push_back(Texto("Passageiro_Celular", 15));
        // Pushed by hand and not picked from the base table because this layout has a width of 15,
        // while the base column has 12.
        l.push_back(Texto("Passageiro_Telefone", 15));
        l.push_back(Texto("Passageiro_Email", 50));
        l.push_back(Campo("Passageiro_DataNascimento", FieldType::Date));
        Base(l, 9, 35);
        l.push_back(Campo("Tarifa", FieldType::Currency));
        // Stops at 52 because column 53, Passageiro_RG, was already placed among the passenger
        // columns. Going on to 53 would put the same name in the layout twice, and Linhas would
        // then fill only the last one.
        Base(l, 36, 52);
        break;
    case Versao::V2:
        Base(l, {"Ordenacao"});
        // The trip columns 9 to 20 come before the passenger here, and the range picks up again at
        // 21 after it. Together the two ranges cover 9 to 36 with no gap or repeat.
        Base(l, 9, 20);
        Base(l, {"TipoMarcacao", "Passageiro_Nome", "Passageiro_Telefone", "Passageiro_Identidade",
                 "Passageiro_OrgaoExpedidor"});
        Base(l, 21, 36);
        Base(l, {"PoltronaEspecialJovem", "PoltronaEspecialIdoso", "PoltronaEspecialIdosoParcial",
                 "PoltronaEspecialMilitar", "PoltronaEspecialDeficiente", "PoltronaEspecialEspacoMulher",
                 "PoltronaEspecialAcaoPromo", "QtdPoltronaMarcadaJovem", "QtdPoltronaMarcadaIdoso",
                 "QtdPoltronaMarcadaMilitar", "QtdPoltronaMarcadaDeficiente", "QtdPoltronaMarcadaEspacoMulher",
                 "QtdPoltronaMarcadaIdosoParcial", "QtdPoltronaMarcadaAcaoPromo", "Passageiro_RG"});
        break;
    }
    return l;
}

// Rows written by column name into a layout; a name the layout lacks is dropped, a text
// longer than its column is cut to the column's width.
class Linhas {
public:
    explicit Linhas(std::vector<PacketField> campos) : campos_(std::move(campos)) {
        // Maps each column name to its position. If a name occurred twice the later position would
        // win, so layouts must keep names unique.
        for (size_t i = 0; i < campos_.size(); ++i) indice_[campos_[i].Name] = int(i);
    }
    // Adds a row of nulls, one cell per column, so whatever the caller leaves unwritten goes out
    // as null. The reference returned is good only until the next Nova or a sort on the same
    // object, since both can move the rows in memory.
    std::vector<Variant>& Nova() {
        linhas_.emplace_back(campos_.size(), Variant::Null());
        return linhas_.back();
    }
    bool Tem(const std::string& nome) const { return indice_.count(nome) != 0; }
    // Lets one block of writing code serve all layouts: the caller writes every value it has, and
    // the layout decides which ones survive. The price is that a misspelled column name is ignored
    // without any error.
    void Por(std::vector<Variant>& linha, const std::string& nome, Variant v) const {
        auto it = indice_.find(nome);
        if (it == indice_.end()) return;
        const PacketField& f = campos_[size_t(it->second)];
        // Only a text value going into a text column is cut. Nulls and other types pass through as
        // they are, with no conversion to the column's type.
        if (f.Type == FieldType::String && v.Type() == platform::VarType::String)
            v = Variant(LeftChars(v.AsString(), f.Size));
        linha[size_t(it->second)] = std::move(v);
    }
    // Unlike Por, this throws when the column is missing, so ask only for columns that the layout
    // in use has.
    int Indice(const std::string& nome) const { return indice_.at(nome); }
    std::vector<std::vector<Variant>>& Todas() { return linhas_; }
    Variant Pacote() const {
        auto p = std::make_shared<DataPacket>(campos_);
        p->ReserveRows(linhas_.size());
        for (const auto& l : linhas_) p->AppendRow(l);
        return Variant(std::shared_ptr<const DataPacket>(std::move(p)));
    }

private:
    std::vector<PacketField> campos_;
    std::unordered_map<std::string, int> indice_;
    std::vector<std::vector<Variant>> linhas_;
};

// Rows kept in the order of an index on integer or text fields (ties in insertion order).
void Ordenar(Linhas& l, const std::vector<int>& chaves) {
    auto menor = [&](const std::vector<Variant>& a, const std::vector<Variant>& b) {
        for (int k : chaves) {
            const Variant& x = a[size_t(k)];
            const Variant& y = b[size_t(k)];
            const bool nx = x.IsEmpty(), ny = y.IsEmpty();
            if (nx || ny) {
                if (nx != ny) return nx;  // nulls first
                continue;
            }
            if (x.Type() == platform::VarType::String) {
                const std::string sx = x.AsString(), sy = y.AsString();
                if (sx != sy) return sx < sy;
            } else {
                const int64_t ix = x.AsLargeInt(), iy = y.AsLargeInt();
                if (ix != iy) return ix < iy;
            }
        }
        return false;
    };
    // The stable sort keeps rows with equal keys in the order they were added. The search for a
    // ticket type in the marked-seats packet depends on this, since it takes the first row that
    // matches.
    std::stable_sort(l.Todas().begin(), l.Todas().end(), menor);
}

Variant Inteiro(int64_t v) { return Variant(v); }
Variant Txt(const std::string& s) { return Variant(s); }

// One entry of the client's discount list per seat: the first entry whose first two
// characters are the seat's number in two digits gives its text.
class ListaDesconto {
public:
    explicit ListaDesconto(const std::string& lista) : entradas_(Separar(lista)) {}
    bool Vazia() const { return entradas_.empty(); }
    std::string TextoDa(int32_t poltrona) const {
        // Seat 5 is looked up as "05", so a list entry that starts with "5" alone does not match
        // it.
        const std::string chave = PadZerosInt(poltrona, 2);
        for (const std::u32string& e : entradas_) {
            if (e.size() < 2 || platform::Utf8Encode(e.substr(0, 2)) != chave) continue;
            // Position 2 is a separator of any kind and is skipped; the text is the next 15
            // characters at most. An entry of three characters or fewer still counts as the seat's
            // match and gives an empty text, so later entries for that seat are not tried.
            const std::u32string texto = e.size() > 3 ? e.substr(3, 15) : std::u32string();
            // The replacement comes after the cut, so the result can be longer than 15 characters.
            // "07-Estudante&Acomp" gives "Estudante&Acomp", then "Estudante com Acomp", and the
            // 16-character discount column finally keeps "Estudante com Ac".
            return ReplaceAll(platform::Utf8Encode(texto), "&", " com ");
        }
        return {};
    }

private:
    // The delimited-text rules of the client: ";" and blanks (any character up to the
    // space) separate entries, double quotes group one ("" inside is one quote).
    static std::vector<std::u32string> Separar(const std::string& texto) {
        // Decoded to whole characters first, so that the two-digit prefix and the 15-character cut
        // count characters and not the bytes of accented letters.
        const std::u32string s = platform::Utf8Decode(texto);
        std::vector<std::u32string> r;
        size_t i = 0;
        auto branco = [&](size_t k) { return k < s.size() && s[k] >= 1 && s[k] <= U' '; };
        while (branco(i)) ++i;
        // Each turn reads one entry and then the separator behind it. Blanks separate entries just
        // as ";" does, so a text with a space must be quoted: 05=Meia tarifa without quotes
        // becomes the two entries "05=Meia" and "tarifa". Two semicolons in a row give an empty
        // entry between them.
        while (i < s.size()) {
            std::u32string e;
            if (s[i] == U'"') {
                ++i;
                while (i < s.size()) {
                    if (s[i] == U'"') {
                        // A doubled quote adds one quote to the entry and stays inside it, while a
                        // single one closes it. If the closing quote is missing, the entry runs to
                        // the end of the text.
                        if (i + 1 < s.size() && s[i + 1] == U'"') {
                            e += U'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    e += s[i++];
                }
            } else {
                while (i < s.size() && s[i] > U' ' && s[i] != U';') e += s[i++];
            }
            r.push_back(std::move(e));
            while (branco(i)) ++i;
            if (i < s.size() && s[i] == U';') {
                // A ";" as the very last character stands for one more, empty entry, so "a;" gives
                // "a" and "". It has to be added here because the outer loop ends once the text is
                // used up.
                if (i + 1 == s.size()) r.emplace_back();
                do ++i;
                while (branco(i));
            }
        }
        return r;
    }
    std::vector<std::u32string> entradas_;
};

// The special tickets counted while the marking rows are written.
struct Contador {
    const char* tipo;
    // Which fares the counter accepts: only zero, only other than zero, or any. Splitting by fare
    // lets one ticket type feed two counters, as the full and partial columns of type 11 do.
    enum { Zero, NaoZero, Qualquer } tarifa;
    const char* colunaQtd;
    const char* colunaLista;  // nullptr: no list
    // When true, ExecutarMapa skips the counter for the New and V2 versions.
    bool somenteBase;         // absent from the leaner layouts
};
// The rows do not overlap: no ticket type and fare fits two of them, so a marking raises one
// counter at most. The position of a row here is also its index in the quantidades and listas
// arrays of ExecutarMapa. Special-seat columns without a row, such as those of EspacoMulher and
// AcaoPromo, stay null.
const Contador kContadores[] = {
    {"10", Contador::Zero, "QtdPoltronaMarcadaJovem", "PoltronaEspecialJovem", false},
    {"10", Contador::NaoZero, "QtdPoltronaMarcadaJovemParcial", nullptr, true},
    {"11", Contador::Zero, "QtdPoltronaMarcadaIdoso", "PoltronaEspecialIdoso", false},
    {"11", Contador::NaoZero, "QtdPoltronaMarcadaIdosoParcial", "PoltronaEspecialIdosoParcial", false},
    {"16", Contador::Zero, "QtdPoltronaMarcadaMilitar", "PoltronaEspecialMilitar", false},
    {"06", Contador::Zero, "QtdPoltronaMarcadaDeficiente", "PoltronaEspecialDeficiente", false},
    {"18", Contador::Qualquer, "QtdPoltronaMarcadaEstudanteParcial", nullptr, true},
};

// The ticket-type code a special-seat kind stands for.
std::string CodigoDoTipoEspecial(const std::string& tipo) {
    if (EqualsIgnoreCase(tipo, "Ação promocional")) return "20";
    if (EqualsIgnoreCase(tipo, "Idoso") || EqualsIgnoreCase(tipo, "Idoso parcial")) return "11";
    if (EqualsIgnoreCase(tipo, "Deficiente")) return "06";
    if (EqualsIgnoreCase(tipo, "Jovem")) return "10";
    return {};
}

}  // namespace

// Carries one call's arguments from any of the six public methods to ExecutarMapa. The pointers
// refer to the caller's variables and own nothing. pcdsEspaco, pcdsMarcada and
// iMultiplicadorBeneficioHorario may stay null, meaning the version does not deliver them; the
// other output pointers are written without a test and must be set.
struct TSMHorarios::TMapaPedido {
    Versao versao = Versao::Base;
    Variant *pcds1 = nullptr, *pcds2 = nullptr, *pcdsMarcacao = nullptr, *pcdsSituacao = nullptr;
    Variant *pcdsEspaco = nullptr, *pcdsMarcada = nullptr;
    int32_t pHorario_Id = 0, pViagem_Id = 0;
    TDateTime pDataSaida;
    std::optional<TDateTime> pDataViagemFiltro;
    std::string pEmbarque, pDesembarque, pAgencia;
    bool eOperacaoSimultanea = false;
    int32_t pPassagem_Id = 0;
    int32_t* pMapaPoltrona_Id = nullptr;
    std::string pListaDescontoPoltrona;
    int32_t* iMultiplicadorBeneficioHorario = nullptr;
};

// Works in three stages: feed and run the seat-map model, build every packet in local variables,
// and assign the outputs at the end. An exception on the way therefore leaves the caller's packets
// as they were. The map id and the multiplier are the exceptions, since they are reset at the
// start.
void TSMHorarios::ExecutarMapa(TMapaPedido& p) {
    const Versao v = p.versao;
    *p.pMapaPoltrona_Id = 0;
    // One is the neutral multiplier, kept when the simultaneous-operation flag is off or the query
    // returns no row.
    if (p.iMultiplicadorBeneficioHorario) *p.iMultiplicadorBeneficioHorario = 1;
    // The model is a member and outlives the call, so what an earlier call left in it can still be
    // there. Each input that matters to Executar has to be assigned again before it runs.
    TKaMapaLugarDaRod& mapa = *FMapaLugar;
    mapa.Connection = Contexto().ConexaoMysqlGravacao();
    mapa.SetHorario_Id(p.pHorario_Id);
    mapa.SetViagem_Id(p.pViagem_Id);
    // Without a schedule and without a trip there is nothing to map. The call ends normally with
    // the map id at 0 and the packets untouched, so callers can recognise this case by the id.
    if (p.pHorario_Id == 0 && p.pViagem_Id == 0) return;
    mapa.DataSaida = platform::DateOf(p.pDataSaida);
    mapa.Embarque = p.pEmbarque;
    mapa.Desembarque = p.pDesembarque;
    mapa.Agencia = p.pAgencia;
    mapa.Passagem_Id = p.pPassagem_Id;
    // The departure date also serves as the trip date, except in the New version, where this
    // method leaves the model's DataViagem alone. The filter date below is likewise assigned only
    // for versions that receive one. DateOf drops the time of day from each.
    if (v != Versao::New) mapa.DataViagem = platform::DateOf(p.pDataSaida);
    if (p.pDataViagemFiltro) mapa.DataViagemFiltro = platform::DateOf(*p.pDataViagemFiltro);
    mapa.Executar();

    // Held here until the end so that a failure while the other packets are built does not leave
    // the caller with new seat spaces beside old grids. It uses the trip id of the request and not
    // one read back from the model.
    std::optional<Variant> espaco;
    if (p.pcdsEspaco) espaco = PacoteEspaco(p.pViagem_Id, p.pAgencia);
    if (p.iMultiplicadorBeneficioHorario && p.eOperacaoSimultanea) {
        auto q = Contexto().CriarADQueryLeitura();
        q->SetSQL(
            "SELECT Func_ConsMultiplicadorBeneficioHorario(:Horario_Id,   (SELECT Id FROM Seccionamento WHERE Codigo "
            "= :Origem_Codigo),   (SELECT Id FROM Seccionamento WHERE Codigo = :Destino_Codigo)) AS Multiplicador ");
        // The schedule and the two stops are read back from the model after it has run, not taken
        // from the request. The stops go in as codes and the subqueries turn them into ids; a code
        // that is not found reaches the function as null.
        q->ParamByName("Horario_Id").SetAsInteger(mapa.Horario_Id());
        q->ParamByName("Origem_Codigo").SetAsString(mapa.Embarque);
        q->ParamByName("Destino_Codigo").SetAsString(mapa.Desembarque);
        q->Open();
        // A null result becomes 0, which is different from no row at all, where the 1 set at the
        // start remains.
        if (!q->IsEmpty())
            *p.iMultiplicadorBeneficioHorario = q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    }
    const int32_t mapaPoltrona_Id = mapa.MapaPoltrona.Id;

    // Grids and states.
    std::vector<PacketField> colunasGrade;
    for (const char* n : {"Coluna1", "Coluna2", "Coluna3", "Coluna4"}) colunasGrade.push_back(Campo(n, FieldType::Integer));
    // Index 0 is floor 1 and goes out as pcds1; index 1 is floor 2 and goes out as pcds2. A floor
    // with no placed seats gives a packet with columns and no rows.
    Linhas grade[2] = {Linhas(colunasGrade), Linhas(colunasGrade)};
    std::vector<PacketField> colunasSituacao = {Campo("Poltrona", FieldType::Integer), Texto("Situacao", 30),
                                                Texto("Categoria", 2)};
    // Only the column is added: the loop below writes no value to it, so it goes out null.
    if (v != Versao::New) colunasSituacao.push_back(Campo("Categoria_Id", FieldType::Integer));
    Linhas situacao(colunasSituacao);
    // Decides where a seat's category comes from. In a mixed vehicle that sells several fares each
    // seat takes the category of its own block; otherwise all seats share the vehicle's single
    // category.
    const bool porBloco = mapa.MapaPoltrona.TipoVeiculoMisto && mapa.VendaMultiplasTarifas == 1;
    const TKaMapaLugarMapaPoltronaItemLista& poltronas = mapa.MapaPoltrona.ItemLista;
    for (int i = 0; i < poltronas.Count(); ++i) {
        const TKaMapaLugarMapaPoltronaItem* pi = poltronas.Items(i);
        // A seat on a row below the first has no place in a grid: it keeps its state only.
        if ((pi->Andar == 1 || pi->Andar == 2) && pi->Linha >= 1) {
            // A grid row has exactly four cells, so another column number would write outside it.
            // Throwing stops the whole call and names the seat, instead of returning a map with
            // that seat missing.
            if (pi->Coluna < 1 || pi->Coluna > 4)
                throw platform::Exception("Poltrona " + std::to_string(pi->Numero) + " na coluna " +
                                          std::to_string(pi->Coluna) +
                                          " do mapa de poltronas: as colunas vão de 1 a 4.");
            // Rows are added until the seat's own row exists, so seats may come in any order and
            // gaps stay as null cells. Seat 12 on row 3, column 2 of an empty grid adds three rows
            // and lands in the third row, second cell. Two seats with the same place would leave
            // only the later number.
            Linhas& g = grade[pi->Andar - 1];
            while (int(g.Todas().size()) < pi->Linha) g.Nova();
            g.Todas()[size_t(pi->Linha - 1)][size_t(pi->Coluna - 1)] = Inteiro(pi->Numero);
        }
        // Every seat gets a state row, including seats on other floors that the grids do not show.
        auto& l = situacao.Nova();
        situacao.Por(l, "Poltrona", Inteiro(pi->Numero));
        std::string nome;
        // A free seat has an empty text and not a state name. The New version also sends a
        // promotional-action reservation as empty, so its clients see no difference between the
        // two.
        if (pi->Situacao != mlLivre && !(v == Versao::New && pi->Situacao == mlReservaAcaoPromocional))
            nome = std::string(NomeSituacao(pi->Situacao));
        situacao.Por(l, "Situacao", Txt(nome));
        std::string categoria;
        if (porBloco) {
            // A seat before the first block has no vehicle type: no category.
            if (const TKaMapaLugarTipoVeiculo* t = mapa.MapaPoltrona.TipoVeiculoLista.BuscarCategoria(pi->Numero))
                categoria = t->CategoriaSAT;
        } else {
            categoria = mapa.TipoVeiculo.CategoriaSAT;
        }
        situacao.Por(l, "Categoria", Txt(categoria));
    }

    // Markings.
    std::map<std::string, std::string> nomes, descricoes;
    // Stops and agencies share this cache because both are resolved through the same lookup. The
    // returned reference stays valid as more codes are added, since a std::map does not move its
    // elements. An empty name is cached too and is not looked up again.
    auto nome = [&](const std::string& codigo) -> const std::string& {
        auto it = nomes.find(codigo);
        if (it == nomes.end()) it = nomes.emplace(codigo, BuscarNomeSeccionamento(codigo)).first;
        return it->second;
    };
    auto descricao = [&](const std::string& codigo) -> const std::string& {
        auto it = descricoes.find(codigo);
        if (it == descricoes.end()) it = descricoes.emplace(codigo, dadosreferencia::TipoBilhete_Descricao(*Contexto().ConexaoMysqlGravacao(), codigo)).first;
        return it->second;
    };
    Linhas marcacao(LayoutMarcacao(v));
    // Por would drop the two type columns anyway; the test is there to save the description lookup
    // in layouts that lack them.
    const bool escreveTipo = marcacao.Tem("TipoBilhete");
    const bool enxuta = v == Versao::New || v == Versao::V2;
    int32_t quantidades[std::size(kContadores)] = {};
    std::string listas[std::size(kContadores)];
    std::vector<PacketField> colunasMarcada = {Texto("TipoBilh", 30), Campo("QtdMarcada", FieldType::Integer),
                                               Campo("QtdDisponivel", FieldType::Integer), Texto("Gratuidade", 5)};
    Linhas marcada(colunasMarcada);
    const TKaMapaLugarMarcacaoLista& marcacoes = mapa.MarcacaoLista;
    for (int i = 0; i < marcacoes.Count(); ++i) {
        const TKaMapaLugarMarcacao* m = marcacoes.Items(i);
        const TKaMapaLugarBilhete& b = *m->Bilhete;
        // The reference holds for this turn only. Nothing else may add a row to marcacao before
        // the turn is over.
        auto& l = marcacao.Nova();
        marcacao.Por(l, "Ordenacao", Inteiro(1));
        // Anything other than mlReserva is reported as "Passagem".
        marcacao.Por(l, "TipoMarcacao", Txt(m->Tipo == mlReserva ? "Reserva" : "Passagem"));
        if (escreveTipo) {
            marcacao.Por(l, "TipoBilhete", Txt(b.Tipo));
            marcacao.Por(l, "TipoBilhete_Descricao", Txt(descricao(b.Tipo)));
        }
        marcacao.Por(l, "Passageiro_Nome", Txt(m->Passageiro->Nome));
        marcacao.Por(l, "Passageiro_OrgaoExpedidor", Txt(m->Passageiro->OrgExp));
        marcacao.Por(l, "Passageiro_RG", Txt(m->Passageiro->NumDoc));
        marcacao.Por(l, "Poltrona", Inteiro(m->Poltrona));
        // Origin and boarding receive the same stop, as do destination and alighting below,
        // because the marking supplies a single pair of stops.
        marcacao.Por(l, "Origem_Codigo", Txt(m->Embarque));
        marcacao.Por(l, "Destino_Codigo", Txt(m->Desembarque));
        marcacao.Por(l, "Embarque_Codigo", Txt(m->Embarque));
        marcacao.Por(l, "Embarque_Nome", Txt(nome(m->Embarque)));
        marcacao.Por(l, "Desembarque_Codigo", Txt(m->Desembarque));
        marcacao.Por(l, "Desembarque_Nome", Txt(nome(m->Desembarque)));
        marcacao.Por(l, "Agencia_Codigo", Txt(m->Agencia));
        marcacao.Por(l, "Agencia_Nome", Txt(nome(m->Agencia)));
        marcacao.Por(l, "Codigo", Txt(TrimStr(b.Codigo)));
        marcacao.Por(l, "Modelo", Txt(TrimStr(b.Modelo)));
        const std::string serie = TrimStr(b.Serie);
        marcacao.Por(l, "Serie", Txt(serie));
        marcacao.Por(l, "Bilhete", Txt(b.Numero));
        // Only reservations can carry an expiry, and those whose series meets the 99999 test go
        // without one. The value is the trip's date plus its time, which works as a sum because
        // the date counts whole days and the time is a fraction of a day: 45000 + 0.75 is 18:00 on
        // day 45000.
        if (m->Tipo == mlReserva && !ContainsIgnoreCase("99999", serie))
            marcacao.Por(l, "ExpiraReserva", Variant(TDateTime(double(m->DataViagem) + double(m->HoraViagem))));
        for (size_t c = 0; c < std::size(kContadores); ++c) {
            const Contador& k = kContadores[c];
            if (b.Tipo != k.tipo) continue;
            const bool zero = b.Tarifa == Currency();
            if ((k.tarifa == Contador::Zero && !zero) || (k.tarifa == Contador::NaoZero && zero)) continue;
            // The two partial counters marked somenteBase do not run for New and V2. New still has
            // the QtdPoltronaMarcadaEstudanteParcial column, and it stays null there.
            if (enxuta && k.somenteBase) continue;
            ++quantidades[c];
            // Each row gets the count so far and not the total. Three free tickets of type 11 on
            // seats 3, 7 and 9 write 1, 2 and 3, so the total is the highest value in the column.
            // The count follows the order of the model's marking list, while the packet is sorted
            // by seat later.
            marcacao.Por(l, k.colunaQtd, Inteiro(quantidades[c]));
            if (k.colunaLista) {
                // The list grows the same way: "3, ", then "3, 7, ", then "3, 7, 9, ", with the
                // trailing comma kept. The full text stays here and only the copy in the row is
                // cut to the column's 15 characters, so long lists lose their last seats in the
                // packet.
                listas[c] += std::to_string(m->Poltrona) + ", ";
                marcacao.Por(l, k.colunaLista, Txt(listas[c]));
            }
        }
        if (v == Versao::V2) {
            // Compared as the column keeps it, cut to its width.
            const std::string tipo = LeftChars(descricao(b.Tipo), 30);
            const std::string gratuidade = b.Tarifa == Currency() ? "SIM" : "NÃO";
            bool achou = false;
            // Groups by ticket type and by whether the ticket was free. Two free tickets and one
            // paid ticket of a type give one row with 2 and "SIM" and another with 1 and "NÃO".
            // The cells are reached by position, so these numbers must follow the order of
            // colunasMarcada.
            for (auto& r : marcada.Todas()) {
                if (r[0].AsString() == tipo && !r[3].IsEmpty() && r[3].AsString() == gratuidade) {
                    r[1] = Inteiro(r[1].AsLargeInt() + 1);
                    achou = true;
                    break;
                }
            }
            if (!achou) {
                auto& r = marcada.Nova();
                marcada.Por(r, "TipoBilh", Txt(tipo));
                marcada.Por(r, "QtdMarcada", Inteiro(1));
                marcada.Por(r, "Gratuidade", Txt(gratuidade));
            }
        }
    }
    if (v == Versao::V2) {
        // Sorted before the offered seats are matched, so that rows of the same type stand
        // together. Free and paid rows of one type tie on this key and keep the order in which
        // they were first met.
        Ordenar(marcada, {0});
        const TKaMapaLugarPoltronaEspecialLista& especiais = mapa.PoltronaEspecialLista;
        for (int i = 0; i < especiais.Count(); ++i) {
            const TKaMapaLugarPoltronaEspecial* e = especiais.Items(i);
            const std::string tipo = LeftChars(descricao(CodigoDoTipoEspecial(e->Tipo)), 30);
            bool achou = false;
            for (auto& r : marcada.Todas()) {
                if (r[0].AsString() == tipo) {
                    // Goes to the first row of the type only, even when the type has both a free
                    // and a paid row. The quantity replaces what was there: with "Idoso" at 2
                    // followed by "Idoso parcial" at 3, both of code 11, the row ends with 3.
                    r[2] = Inteiro(e->Quantidade);
                    achou = true;
                    break;
                }
            }
            if (!achou) {
                // A type that is offered but has no marked ticket gets its own row, with
                // QtdMarcada and Gratuidade left null.
                auto& r = marcada.Nova();
                marcada.Por(r, "TipoBilh", Txt(tipo));
                marcada.Por(r, "QtdDisponivel", Inteiro(e->Quantidade));
                // Puts the new row in its place at once, so the packet leaves this loop ordered
                // whatever the last step was. The sort moves rows, so r must not be used after it.
                Ordenar(marcada, {0});
            }
        }
    }

    // Discount rows.
    const ListaDesconto descontos(p.pListaDescontoPoltrona);
    if (!p.pListaDescontoPoltrona.empty() && !descontos.Vazia()) {
        // Goes through the seats of the map and not through the entries of the list, so an entry
        // for a seat the vehicle does not have is ignored.
        for (int i = 0; i < poltronas.Count(); ++i) {
            const int32_t numero = poltronas.Items(i)->Numero;
            const std::string texto = descontos.TextoDa(numero);
            if (texto.empty()) continue;
            auto& l = marcacao.Nova();
            // Markings carry 1 and discounts carry 2, which places a seat's discount row right
            // after its markings in the sort below: for seat 5 the keys are (5, 1) and then (5,
            // 2). A seat without markings can still have a discount row.
            marcacao.Por(l, "Ordenacao", Inteiro(2));
            marcacao.Por(l, "Poltrona", Inteiro(numero));
            marcacao.Por(l, "PoltronaTarifaDesconto", Txt(texto));
            marcacao.Por(l, "TipoMarcacao", Txt("Passagem"));
            // A zero fare, not a null one. Versions whose layout has no Tarifa column drop it in
            // Por.
            marcacao.Por(l, "Tarifa", Variant(Currency()));
        }
    }
    Ordenar(marcacao, {marcacao.Indice("Poltrona"), marcacao.Indice("Ordenacao")});

    *p.pMapaPoltrona_Id = mapaPoltrona_Id;
    *p.pcds1 = grade[0].Pacote();
    *p.pcds2 = grade[1].Pacote();
    *p.pcdsMarcacao = marcacao.Pacote();
    *p.pcdsSituacao = situacao.Pacote();
    // The same pointer test filled espaco earlier, so it holds a value here. All the work that can
    // be refused by the data, such as a seat outside the grid, is over before the first packet is
    // assigned.
    if (p.pcdsEspaco) *p.pcdsEspaco = std::move(*espaco);
    if (p.pcdsMarcada) *p.pcdsMarcada = marcada.Pacote();
}

// The plain version, with all 53 base columns in their own order. It asks for neither seat spaces
// nor marked totals, so those pointers stay null and the matching steps are skipped.
void TSMHorarios::CarregarMapaPoltrona(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao, Variant& pcdsSituacao,
                                       int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                       const std::string& pEmbarque, const std::string& pDesembarque,
                                       const std::string& pAgencia, int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                       const std::string& pListaDescontoPoltrona) {
    TMapaPedido p;
    p.versao = Versao::Base;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    ExecutarMapa(p);
}

// Differs from the plain version in more than its columns: the model's trip date is not assigned,
// a promotional reservation appears with an empty state, the state packet has no Categoria_Id and
// the base-only counters are skipped.
void TSMHorarios::CarregarMapaPoltronaNew(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                          Variant& pcdsSituacao, int32_t pHorario_Id, int32_t pViagem_Id,
                                          TDateTime pDataSaida, const std::string& pEmbarque,
                                          const std::string& pDesembarque, const std::string& pAgencia,
                                          int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                          const std::string& pListaDescontoPoltrona) {
    TMapaPedido p;
    p.versao = Versao::New;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    ExecutarMapa(p);
}

// Setting pcdsEspaco is what makes ExecutarMapa ask the pricing module for the seat spaces. The
// marking layout gains the Tarifa column.
void TSMHorarios::CarregarMapaPoltronaPrecificacao(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                                   Variant& pcdsSituacao, Variant& pcdsEspaco, int32_t pHorario_Id,
                                                   int32_t pViagem_Id, TDateTime pDataSaida,
                                                   const std::string& pEmbarque, const std::string& pDesembarque,
                                                   const std::string& pAgencia, int32_t pPassagem_Id,
                                                   int32_t& pMapaPoltrona_Id,
                                                   const std::string& pListaDescontoPoltrona) {
    TMapaPedido p;
    p.versao = Versao::Precificacao;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pcdsEspaco = &pcdsEspaco;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    ExecutarMapa(p);
}

// The filter date is always passed on here, beside the trip date that ExecutarMapa takes from
// pDataSaida, so the model receives both. The two may be different days.
void TSMHorarios::CarregarMapaPoltronaPrecificacao_v2(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                                      Variant& pcdsSituacao, Variant& pcdsEspaco,
                                                      int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                                      TDateTime pDataViagemFiltro, const std::string& pEmbarque,
                                                      const std::string& pDesembarque, const std::string& pAgencia,
                                                      int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                                      const std::string& pListaDescontoPoltrona) {
    TMapaPedido p;
    p.versao = Versao::Precificacao_v2;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pcdsEspaco = &pcdsEspaco;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pDataViagemFiltro = pDataViagemFiltro;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    ExecutarMapa(p);
}

// Shares its marking layout with the _v2 pricing version and adds the multiplier. With
// eOperacaoSimultanea false the query is not run and the multiplier comes back as 1.
void TSMHorarios::CarregarMapaPoltronaOperacaoSimultanea(
    Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao, Variant& pcdsSituacao, Variant& pcdsEspaco,
    int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida, TDateTime pDataViagemFiltro,
    const std::string& pEmbarque, const std::string& pDesembarque, const std::string& pAgencia,
    bool eOperacaoSimultanea, int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
    const std::string& pListaDescontoPoltrona, int32_t& iMultiplicadorBeneficioHorario) {
    TMapaPedido p;
    p.versao = Versao::OperacaoSimultanea;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pcdsEspaco = &pcdsEspaco;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pDataViagemFiltro = pDataViagemFiltro;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.eOperacaoSimultanea = eOperacaoSimultanea;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    p.iMultiplicadorBeneficioHorario = &iMultiplicadorBeneficioHorario;
    ExecutarMapa(p);
}

// The one version that fills pcdsMarcada, the marked and offered seats per ticket type. The
// grouping depends on versao being V2 and the delivery on the pointer, so both must be set
// together. The parameter comes last, after the discount list, as it does in the published list.
void TSMHorarios::CarregarMapaPoltrona_V2(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                          Variant& pcdsSituacao, int32_t pHorario_Id, int32_t pViagem_Id,
                                          TDateTime pDataSaida, const std::string& pEmbarque,
                                          const std::string& pDesembarque, const std::string& pAgencia,
                                          int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                          const std::string& pListaDescontoPoltrona, Variant& pcdsMarcada) {
    TMapaPedido p;
    p.versao = Versao::V2;
    p.pcds1 = &pcds1;
    p.pcds2 = &pcds2;
    p.pcdsMarcacao = &pcdsMarcacao;
    p.pcdsSituacao = &pcdsSituacao;
    p.pcdsMarcada = &pcdsMarcada;
    p.pHorario_Id = pHorario_Id;
    p.pViagem_Id = pViagem_Id;
    p.pDataSaida = pDataSaida;
    p.pEmbarque = pEmbarque;
    p.pDesembarque = pDesembarque;
    p.pAgencia = pAgencia;
    p.pPassagem_Id = pPassagem_Id;
    p.pMapaPoltrona_Id = &pMapaPoltrona_Id;
    p.pListaDescontoPoltrona = pListaDescontoPoltrona;
    ExecutarMapa(p);
}

// Translates the agency's code into its stop id before asking for the prices, because the pricing
// call works with ids. The rules object lives for this one expression and receives both the write
// and the read connection. The result is handed on as it comes, and an exception from here ends
// ExecutarMapa before any packet is assigned.
Variant TSMHorarios::PacoteEspaco(int32_t Viagem_Id, const std::string& Agencia) {
    return TPrecificacaoRegras(*Contexto().ConexaoMysqlGravacao(), *Contexto().ConexaoMysqlLeitura())
        .PrecificacaoPoltronaTipo(Viagem_Id,
                                  dadosreferencia::Seccionamento_Id(*Contexto().ConexaoMysqlGravacao(), Agencia));
}
