// uListaDeProdutos: the product list of the fiscal files (register P2): one product per
// non-zero part of the base fare of every section of the company's lines, with the state's
// outgoing ICMS rate. The printer's menu (TSMPAFECF) and the BP-e agencies' registers
// (TSMPAFBPe) build it from the same sections and fare look-ups; they differ in the lines
// taken, the vehicle category of the look-up and the product codes.
//
// Each kind of list has its own file per company and state in the instance folder
// ("registroP2_<kind>_<company>_<state>.cds", the XML data-packet form), so one kind's
// list never answers for the other, nor for another company or state. A file is written
// whole under a name of its own and then renamed over the old one: a reader sees either
// the old list or the new one, never part of a list.
#pragma once

#include <memory>
#include <string>

#include "platform/packet/DataPacket.h"

namespace pafecf {

enum class TipoListaProdutos {
    ECF,  // printer menu: every line of the company, category "06", codes 123..126
    BPe,  // BP-e registers: the lines the tax authority listed, their schedules' category, codes 01..04
};

class TListaDeProdutos {
public:
    // The company and state name the file, so they must be codes of letters and digits
    // (at most 10; the company may be empty, the state may not): anything else raises
    // before a path is built.
    // The list is built on `leitura`.
    TListaDeProdutos(platform::Connection& leitura, TipoListaProdutos tipo, std::string empresa, std::string uf);

    // The list's file: instance folder + "registroP2_ECF_00071_RS.cds" and the like.
    std::string Arquivo() const;

    // The list as its file holds it; null when there is no file or it does not read as a
    // packet (it is then built again).
    std::shared_ptr<platform::DataPacket> Ler() const;

    // The list from the database: sections on the read connection given, fares
    // through the fare module (a section whose look-up fails or raises has no product).
    std::shared_ptr<platform::DataPacket> Construir() const;

    // Writes the list to its file (whole, then renamed into place).
    void Gravar(const platform::DataPacket& lista) const;

    // The SQL of the sections the list is built from (:Empresa bound as text).
    static std::string SqlSecoes(TipoListaProdutos tipo);

private:
    platform::Connection& FLeitura;
    TipoListaProdutos FTipo;
    std::string FEmpresa;
    std::string FUF;
};

}  // namespace pafecf
