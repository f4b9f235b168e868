#!/usr/bin/env python3
"""Writes the simulated front's reference data (exchanges.csv, products.csv,
instruments.csv) in GBK: a small, realistic sample of the six exchanges.
Run from this folder; the output is committed, so this runs only when the
sample changes."""
import csv

TRADING_DAY = "20250102"
EXCHANGES = [("CZCE", "郑州商品交易所"), ("DCE", "大连商品交易所"), ("SHFE", "上海期货交易所"),
             ("CFFEX", "中国金融期货交易所"), ("INE", "上海国际能源交易中心"), ("GFEX", "广州期货交易所")]
# (exchange, product, name, multiplier, tick, reference price)
FUTURES = [
    ("CZCE", "SR", "白糖", 10, 1, 6000), ("CZCE", "CF", "棉花", 5, 5, 14500), ("CZCE", "TA", "PTA", 5, 2, 5000),
    ("CZCE", "MA", "甲醇", 10, 1, 2600), ("CZCE", "FG", "玻璃", 20, 1, 1300), ("CZCE", "AP", "苹果", 10, 1, 7500),
    ("CZCE", "RM", "菜粕", 10, 1, 2500), ("CZCE", "OI", "菜油", 10, 1, 9000),
    ("DCE", "m", "豆粕", 10, 1, 3000), ("DCE", "y", "豆油", 10, 2, 7800), ("DCE", "p", "棕榈油", 10, 2, 8500),
    ("DCE", "i", "铁矿石", 100, 0.5, 800), ("DCE", "c", "玉米", 10, 1, 2200), ("DCE", "jm", "焦煤", 60, 0.5, 1300),
    ("DCE", "a", "豆一", 10, 1, 4000), ("DCE", "pp", "聚丙烯", 5, 1, 7400), ("DCE", "v", "聚氯乙烯", 5, 1, 5200),
    ("DCE", "l", "塑料", 5, 1, 8000),
    ("SHFE", "cu", "铜", 5, 10, 78000), ("SHFE", "al", "铝", 5, 5, 20000), ("SHFE", "zn", "锌", 5, 5, 24000),
    ("SHFE", "rb", "螺纹钢", 10, 1, 3300), ("SHFE", "hc", "热轧卷板", 10, 1, 3400),
    ("SHFE", "au", "黄金", 1000, 0.02, 620), ("SHFE", "ag", "白银", 15, 1, 7600),
    ("SHFE", "ru", "天然橡胶", 10, 5, 17000), ("SHFE", "fu", "燃料油", 10, 1, 3200), ("SHFE", "ni", "镍", 1, 10, 125000),
    ("CFFEX", "IF", "沪深300股指", 300, 0.2, 3900), ("CFFEX", "IH", "上证50股指", 300, 0.2, 2700),
    ("CFFEX", "IC", "中证500股指", 200, 0.2, 5800), ("CFFEX", "IM", "中证1000股指", 200, 0.2, 6200),
    ("CFFEX", "T", "十年期国债", 10000, 0.005, 108), ("CFFEX", "TF", "五年期国债", 10000, 0.005, 106),
    ("CFFEX", "TS", "二年期国债", 20000, 0.002, 102),
    ("INE", "sc", "原油", 1000, 0.1, 560), ("INE", "lu", "低硫燃料油", 10, 1, 3900), ("INE", "nr", "20号胶", 10, 5, 14000),
    ("INE", "bc", "国际铜", 5, 10, 70000), ("INE", "ec", "集运指数", 50, 0.1, 1800),
    ("GFEX", "si", "工业硅", 5, 5, 11000), ("GFEX", "lc", "碳酸锂", 1, 50, 75000), ("GFEX", "ps", "多晶硅", 3, 5, 45000),
]
# (exchange, option product, name, underlying product, month, two strikes)
OPTIONS = [("CZCE", "SR_O", "白糖期权", "SR", "2505", (5900, 6100)), ("DCE", "m_o", "豆粕期权", "m", "2505", (2950, 3050)),
           ("SHFE", "cu_o", "铜期权", "cu", "2505", (77000, 79000)), ("CFFEX", "IO", "沪深300股指期权", "IF", "2503", (3800, 4000)),
           ("INE", "sc_o", "原油期权", "sc", "2505", (550, 570)), ("GFEX", "si_o", "工业硅期权", "si", "2505", (10800, 11200))]
MONTHS = ("2503", "2505", "2509")


def code(ex, product, month):
    return product + (month[1:] if ex == "CZCE" else month)


def option_code(ex, under, cp, strike):
    if ex in ("CZCE", "SHFE", "INE"):
        return "%s%s%d" % (under, cp, strike)
    return "%s-%s-%d" % (under, cp, strike)


def gbk_len_ok(text, width):
    assert len(text.encode("gbk")) < width, text


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def write(name, header, rows):
    with open(name, "w", encoding="gbk", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        for r in rows:
            w.writerow([fmt(r.get(h, "")) for h in header])


def main():
    write("exchanges.csv", ["ExchangeID", "ExchangeName", "ExchangeProperty"],
          [{"ExchangeID": e, "ExchangeName": n, "ExchangeProperty": "0"} for e, n in EXCHANGES])
    pheader = ["ProductID", "ProductName", "ExchangeID", "ProductClass", "VolumeMultiple", "PriceTick",
               "MaxMarketOrderVolume", "MinMarketOrderVolume", "MaxLimitOrderVolume", "MinLimitOrderVolume",
               "PositionType", "PositionDateType", "CloseDealType", "TradeCurrencyID", "MortgageFundUseRange",
               "UnderlyingMultiple", "ExchangeProductID", "OpenLimitControlLevel", "OrderFreqControlLevel"]
    products, instruments = [], []
    futures_by_product = {}
    for ex, pid, name, mult, tick, ref in FUTURES:
        gbk_len_ok(name, 21)
        pdt = "1" if ex in ("SHFE", "INE") else "2"
        products.append(dict(ProductID=pid, ProductName=name, ExchangeID=ex, ProductClass="1", VolumeMultiple=mult,
                             PriceTick=float(tick), MaxMarketOrderVolume=1000, MinMarketOrderVolume=1,
                             MaxLimitOrderVolume=1000, MinLimitOrderVolume=1, PositionType="2", PositionDateType=pdt,
                             CloseDealType="0", TradeCurrencyID="CNY", MortgageFundUseRange="0", UnderlyingMultiple=1.0,
                             ExchangeProductID=pid, OpenLimitControlLevel="0", OrderFreqControlLevel="0"))
        futures_by_product[pid] = (ex, mult, tick, ref, name, pdt)
        for i, m in enumerate(MONTHS):
            c = code(ex, pid, m)
            iname = name + m[-3:] if ex == "CZCE" else name + m
            if len(iname.encode("gbk")) >= 21:
                iname = c
            year, month = 2000 + int(m[:2]), int(m[2:])
            instruments.append(dict(
                InstrumentID=c, ExchangeID=ex, InstrumentName=iname, ExchangeInstID=c, ProductID=pid, ProductClass="1",
                DeliveryYear=year, DeliveryMonth=month, MaxMarketOrderVolume=1000, MinMarketOrderVolume=1,
                MaxLimitOrderVolume=1000, MinLimitOrderVolume=1, VolumeMultiple=mult, PriceTick=float(tick),
                CreateDate="20240102", OpenDate="20240103", ExpireDate="%d%02d14" % (year, month),
                StartDelivDate="%d%02d17" % (year, month), EndDelivDate="%d%02d21" % (year, month),
                InstLifePhase="1", IsTrading=1, PositionType="2", PositionDateType=pdt, LongMarginRatio=0.1,
                ShortMarginRatio=0.1, MaxMarginSideAlgorithm="1", StrikePrice=0.0, OptionsType="",
                UnderlyingMultiple=1.0, CombinationType="0", UnderlyingInstrID="",
                RefPrice=float(round(ref * (1 + 0.01 * i) / tick) * tick)))
    for ex, pid, name, under, m, strikes in OPTIONS:
        gbk_len_ok(name, 21)
        uex, mult, tick, ref, uname, pdt = futures_by_product[under]
        otick = 0.2 if ex == "CFFEX" else (0.5 if ex in ("DCE", "CZCE") else 1.0)
        products.append(dict(ProductID=pid, ProductName=name, ExchangeID=ex, ProductClass="2", VolumeMultiple=mult,
                             PriceTick=otick, MaxMarketOrderVolume=200, MinMarketOrderVolume=1,
                             MaxLimitOrderVolume=200, MinLimitOrderVolume=1, PositionType="2", PositionDateType=pdt,
                             CloseDealType="0", TradeCurrencyID="CNY", MortgageFundUseRange="0", UnderlyingMultiple=1.0,
                             ExchangeProductID=pid, OpenLimitControlLevel="0", OrderFreqControlLevel="0"))
        ucode = code(ex, under, m)
        year, month = 2000 + int(m[:2]), int(m[2:])
        for strike in strikes:
            for cp, ot in (("C", "1"), ("P", "2")):
                c = option_code(ex, ucode, cp, strike)
                instruments.append(dict(
                    InstrumentID=c, ExchangeID=ex, InstrumentName=c if len(c) < 21 else c[:20], ExchangeInstID=c,
                    ProductID=pid, ProductClass="2", DeliveryYear=year, DeliveryMonth=month, MaxMarketOrderVolume=200,
                    MinMarketOrderVolume=1, MaxLimitOrderVolume=200, MinLimitOrderVolume=1, VolumeMultiple=mult,
                    PriceTick=otick, CreateDate="20240102", OpenDate="20240103",
                    ExpireDate="%d%02d07" % (year, month - 1), StartDelivDate="%d%02d07" % (year, month - 1),
                    EndDelivDate="%d%02d07" % (year, month - 1), InstLifePhase="1", IsTrading=1, PositionType="2",
                    PositionDateType=pdt, LongMarginRatio=0.0, ShortMarginRatio=0.0, MaxMarginSideAlgorithm="0",
                    StrikePrice=float(strike), OptionsType=ot, UnderlyingMultiple=1.0, CombinationType="0",
                    UnderlyingInstrID=ucode, RefPrice=float(max(otick, round(ref * 0.03 / otick) * otick))))
    write("products.csv", pheader, products)
    iheader = ["InstrumentID", "ExchangeID", "InstrumentName", "ExchangeInstID", "ProductID", "ProductClass",
               "DeliveryYear", "DeliveryMonth", "MaxMarketOrderVolume", "MinMarketOrderVolume", "MaxLimitOrderVolume",
               "MinLimitOrderVolume", "VolumeMultiple", "PriceTick", "CreateDate", "OpenDate", "ExpireDate",
               "StartDelivDate", "EndDelivDate", "InstLifePhase", "IsTrading", "PositionType", "PositionDateType",
               "LongMarginRatio", "ShortMarginRatio", "MaxMarginSideAlgorithm", "StrikePrice", "OptionsType",
               "UnderlyingMultiple", "CombinationType", "UnderlyingInstrID", "RefPrice"]
    write("instruments.csv", iheader, instruments)
    print(len(products), "products,", len(instruments), "instruments")


if __name__ == "__main__":
    main()
